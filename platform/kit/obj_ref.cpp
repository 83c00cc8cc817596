/*
 * Drops one reference and deletes the object at zero.
 */
#include "platform/kit/obj_ref.h"

namespace SOUI {

long SRefCounted::Release() {
  // Kept in a local, as ref_ is gone after the delete.
  const long r = --ref_;
  if (r == 0) delete this;
  return r;
}

}  // namespace SOUI

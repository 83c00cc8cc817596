#pragma once
// Reference-counted kit objects: TObjRefImpl adds AddRef/Release (the count
// starts at 1, the creator's reference); SAutoRefPtr holds one reference.
#include <atomic>
#include <utility>

namespace SOUI {

class IObjRef {
 public:
  virtual ~IObjRef() = default;
  virtual long AddRef() = 0;
  virtual long Release() = 0;
};

template <class T>
class TObjRefImpl : public T {
 public:
  template <typename... A>
  explicit TObjRefImpl(A&&... args) : T(std::forward<A>(args)...) {}
  virtual ~TObjRefImpl() = default;
  long AddRef() { return ++ref_; }
  long Release() {
    long r = --ref_;
    if (r == 0) OnFinalRelease();
    return r;
  }
  long GetRefCount() const { return ref_; }
  virtual void OnFinalRelease() { delete this; }

 private:
  std::atomic<long> ref_{1};
};

// A plain base for classes that are only counted. It is abstract: an object
// is always of a derived class (without that, GCC's speculative
// devirtualisation of `delete this` warns of freeing a base subobject).
class SRefCounted {
 public:
  virtual ~SRefCounted() = 0;
  long AddRef() { return ++ref_; }
  // Out of line: inlined into a derived class whose first base is another
  // class, GCC's -O2 flow analysis takes the virtual delete for a delete at
  // an offset and warns (-Wfree-nonheap-object).
  long Release();

 private:
  std::atomic<long> ref_{1};
};

inline SRefCounted::~SRefCounted() = default;

template <class T>
class SAutoRefPtr {
 public:
  SAutoRefPtr() = default;
  SAutoRefPtr(T* p) : p_(p) { if (p_) p_->AddRef(); }
  SAutoRefPtr(const SAutoRefPtr& o) : SAutoRefPtr(o.p_) {}
  SAutoRefPtr(SAutoRefPtr&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  ~SAutoRefPtr() { if (p_) p_->Release(); }
  SAutoRefPtr& operator=(const SAutoRefPtr& o) { SAutoRefPtr tmp(o); std::swap(p_, tmp.p_); return *this; }
  SAutoRefPtr& operator=(SAutoRefPtr&& o) noexcept { std::swap(p_, o.p_); return *this; }
  SAutoRefPtr& operator=(T* p) { SAutoRefPtr tmp(p); std::swap(p_, tmp.p_); return *this; }
  // Takes over a reference the caller already holds.
  void Attach(T* p) { if (p_) p_->Release(); p_ = p; }
  T* Detach() { T* p = p_; p_ = nullptr; return p; }
  T* operator->() const { return p_; }
  T& operator*() const { return *p_; }
  operator T*() const { return p_; }
  T* get() const { return p_; }

 private:
  T* p_ = nullptr;
};

}  // namespace SOUI

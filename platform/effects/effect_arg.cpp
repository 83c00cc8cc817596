/*
 * Holds the arguments under their names in the kind they were set as, and converts them when they
 * are read. The setters replace whatever the key held, kind included, and the getters go through
 * Find, the numeric ones by way of Number. A missing key, or a value that does not fit the kind
 * asked for, gives the caller's default.
 */
#include "platform/effects/effect_arg.h"

#include <cmath>
#include <limits>

namespace QAE {

// Replaces all values rather than merging them. An object of another IAEArg class is ignored.
void CAEArg::CopyFrom(const IAEArg* other) {
  if (!other || other == this) return;
  if (auto* same = dynamic_cast<const CAEArg*>(other)) values_ = same->values_;
}

void CAEArg::SetString(const char* key, const char* value) {
  // Made a std::string explicitly, since a bare char pointer can also convert to bool. Null is
  // stored as an empty string.
  if (key) values_[key] = std::string(value ? value : "");
}
void CAEArg::SetBool(const char* key, bool value) {
  if (key) values_[key] = value;
}
void CAEArg::SetFloat(const char* key, float value) {
  if (key) values_[key] = value;
}
void CAEArg::SetInt64(const char* key, int64_t value) {
  if (key) values_[key] = value;
}
void CAEArg::SetInt(const char* key, int value) {
  if (key) values_[key] = value;
}

const CAEArg::Value* CAEArg::Find(const char* key) const {
  if (!key) return nullptr;
  auto it = values_.find(std::string_view(key));
  return it == values_.end() ? nullptr : &it->second;
}

template <typename T>
T CAEArg::Number(const char* key, T def) const {
  const Value* v = Find(key);
  if (!v) return def;
  if (auto* f = std::get_if<float>(v)) {
    if constexpr (std::is_integral_v<T>) {
      // Out-of-range or NaN floats do not convert to an integer.
      if (!std::isfinite(*f) || *f >= static_cast<float>(std::numeric_limits<T>::max()) ||
          *f < static_cast<float>(std::numeric_limits<T>::min()))
        return def;
    }
    // Drops the fraction for integers: 2.9 reads as 2.
    return static_cast<T>(*f);
  }
  if (auto* i = std::get_if<int>(v)) return static_cast<T>(*i);
  if (auto* l = std::get_if<int64_t>(v)) {
    if constexpr (std::is_same_v<T, int>) {
      // An int64 of 3000000000 does not fit an int and gives the default instead of wrapping.
      if (*l > std::numeric_limits<int>::max() || *l < std::numeric_limits<int>::min()) return def;
    }
    return static_cast<T>(*l);
  }
  if (auto* b = std::get_if<bool>(v)) return static_cast<T>(*b ? 1 : 0);
  return def;
}

int CAEArg::GetInt(const char* key, int def) const { return Number<int>(key, def); }
int64_t CAEArg::GetInt64(const char* key, int64_t def) const { return Number<int64_t>(key, def); }
float CAEArg::GetFloat(const char* key, float def) const { return Number<float>(key, def); }

bool CAEArg::GetBool(const char* key, bool def) const {
  const Value* v = Find(key);
  if (!v || std::holds_alternative<std::string>(*v)) return def;
  if (auto* b = std::get_if<bool>(v)) return *b;
  // Numbers are read as int64 first, so 0.5 counts as false.
  return Number<int64_t>(key, 0) != 0;
}

const char* CAEArg::GetString(const char* key, const char* def) const {
  const Value* v = Find(key);
  // The pointer is into the stored string and holds only until that value is set again, replaced
  // by CopyFrom or destroyed. Numbers are not turned into text.
  if (auto* s = v ? std::get_if<std::string>(v) : nullptr) return s->c_str();
  return def;
}

IAEArg* __gnrArg() { return new CAEArg(); }

void __releaseArg(IAEArg** arg) {
  if (!arg) return;
  delete *arg;
  *arg = nullptr;
}

}  // namespace QAE

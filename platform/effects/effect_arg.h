/*
 * Each value stays in the variant kind its setter gave it, and a getter of another numeric kind
 * converts on reading. Setting a key again may therefore change its kind.
 */
#pragma once
// The library's argument object: named values of a few kinds.
#include <map>
#include <string>
#include <variant>

#include "platform/effects/qae.h"

namespace QAE {

class CAEArg final : public IAEArg {
 public:
  void CopyFrom(const IAEArg* other) override;
  void SetString(const char* key, const char* value) override;
  void SetBool(const char* key, bool value) override;
  void SetFloat(const char* key, float value) override;
  void SetInt64(const char* key, int64_t value) override;
  void SetInt(const char* key, int value) override;
  int GetInt(const char* key, int def) const override;
  const char* GetString(const char* key, const char* def) const override;
  bool GetBool(const char* key, bool def) const override;
  int64_t GetInt64(const char* key, int64_t def) const override;
  float GetFloat(const char* key, float def) const override;

 private:
  using Value = std::variant<std::string, bool, float, int64_t, int>;
  // Null for a null or unknown key; otherwise a pointer into values_, which stays the map's.
  const Value* Find(const char* key) const;
  template <typename T>
  T Number(const char* key, T def) const;

  // The transparent comparison lets Find look up a string_view without building a std::string.
  std::map<std::string, Value, std::less<>> values_;
};

}  // namespace QAE

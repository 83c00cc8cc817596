#pragma once
// One word of state flags with four overridable operations. The meaning of
// each bit belongs to the derived class. Not atomic and unlocked: a derived
// class whose word changes on several threads guards it itself.

class CStateUtil {
 public:
  virtual void Set(int bits) { m_state = bits; }
  virtual void Add(int bits) { m_state |= bits; }
  virtual void Remove(int bits) { m_state &= ~bits; }
  // True when every given bit is set; asked for no bits, true.
  virtual bool Has(int bits) { return (m_state & bits) == bits; }

 protected:
  // Objects are destroyed through their own type; the base is never deleted.
  ~CStateUtil() = default;

  int m_state = 0;
};

#pragma once
// A process-wide object made on first use. No lock: the first GetInstance
// comes from start-up code on the UI thread before any other thread asks.
template <class T>
class CSingleton {
 public:
  static T* GetInstance() {
    if (!s_instance) s_instance = new T();  // published only once fully built
    return s_instance;
  }
  // Destroys the object at shut-down; the next GetInstance makes a new one.
  static void DestroyInstance() {
    T* instance = s_instance;
    s_instance = nullptr;
    delete instance;
  }
  static bool HasInstance() { return s_instance != nullptr; }

 protected:
  CSingleton() = default;
  ~CSingleton() = default;

 private:
  static inline T* s_instance = nullptr;
};

// TemplateSingleton: the one process-wide instance of T, made on first use
// and kept until the process ends.  Not guarded: callers do not enter the
// library from several threads at once.
#ifndef MORV_SERVICE_TEMPLATESINGLETON_H
#define MORV_SERVICE_TEMPLATESINGLETON_H

template <class T>
class TemplateSingleton {
 public:
  virtual ~TemplateSingleton() {}

  // getInstance answers the one T, creating it with new when there is none
  // yet.  The instance is never deleted.
  static T* getInstance() {
    if (m_pInstance == nullptr) m_pInstance = new T;
    return m_pInstance;
  }

 protected:
  TemplateSingleton() = default;

 private:
  static inline T* m_pInstance = nullptr;
};

#endif

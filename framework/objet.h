// Framework objects in ownership trees: an owner deletes its children with itself, and a three-step
// closing (may it close, close it, close a whole tree) runs through virtual operations with fixed
// default answers. The order of the virtual operations is part of the design: derived classes of other
// programs rely on it, so the spare operations keep their places.
#pragma once

#include <cstdint>

// The type value every object holds once (a virtual base): 0 in this system, read only by GetText.
struct O_TYPE {
  int32_t type = 0;
};

class OBJET : public virtual O_TYPE {
 public:
  // Joins owner's child list as its most recent child. An automatic object is never deleted by Close.
  OBJET(OBJET* owner, int32_t automatic);
  OBJET(const OBJET&) = delete;
  OBJET& operator=(const OBJET&) = delete;

  virtual int CanClose() { return 1; }
  // Deletes the children still owned, most recent first, then leaves the owner's list.
  virtual ~OBJET();
  // 0 when CanClose refuses; otherwise deletes the object unless it is automatic, and answers 1.
  virtual int Close();
  // Asks every child, most recent first, to close its own tree; the first refusal ends it with 0.
  // Then, if all agreed: really non-zero closes this object (Close), else asks it (CanClose).
  virtual int CloseTree(int really);
  virtual int SpareQuery() { return 0; }
  virtual int HasId(int32_t) { return 0; }
  virtual int SpareQuery2() { return 0; }
  virtual int SpareQuery3(int32_t, int32_t) { return 0; }
  virtual void Notify(int32_t first, int32_t second, int32_t) { NotifyPair(first, second); }
  virtual void NotifyPair(int32_t, int32_t) {}
  virtual void SpareNotify(int32_t, int32_t) {}
  virtual void SpareNotify2(int32_t, int32_t) {}
  virtual int SpareQuery4(int32_t, int32_t) { return 0; }
  virtual void SpareNotify3(int32_t, int32_t) {}
  // Writes the type value as decimal text into buffer (which must hold 11 bytes; size is not used).
  virtual void GetText(int32_t selector, char* buffer, int32_t size);
  // 1 when other lies at a lower address than this object.
  virtual int IsAbove(const OBJET* other);
  virtual int SpareQuery5(int32_t, int32_t, int32_t) { return 0; }
  virtual int SpareQuery6(int32_t, int32_t, int32_t) { return 0; }

  OBJET* owner() const { return owner_; }
  OBJET* firstChild() const { return firstChild_; }   // the most recently added
  OBJET* lastChild() const { return lastChild_; }     // the earliest added
  OBJET* nextSibling() const { return nextSibling_; }          // toward the earlier added
  OBJET* previousSibling() const { return previousSibling_; }  // toward the later added
  // The destructor will store null into *variable, so a pointer to this object never outlives it.
  void SetWatcher(OBJET** variable) { watcher_ = variable; }
  int32_t childrenAdded() const { return childrenAdded_; }
  int32_t childrenRemoved() const { return childrenRemoved_; }
  static int32_t LiveObjects() { return liveObjects_; }

 private:
  OBJET** watcher_ = nullptr;
  int32_t automatic_;
  OBJET* owner_;
  OBJET* firstChild_ = nullptr;
  OBJET* lastChild_ = nullptr;
  OBJET* nextSibling_ = nullptr;
  OBJET* previousSibling_ = nullptr;
  int32_t childrenAdded_ = 0;
  int32_t childrenRemoved_ = 0;

  static int32_t liveObjects_;
};

// A named object; automatic, so closing never deletes it.
class AUTO_OBJET : public OBJET {
 public:
  static constexpr int kNameSize = 80;

  AUTO_OBJET(OBJET* owner, const char* name);
  ~AUTO_OBJET() override = default;
  // Copies the name into buffer, at most size - 1 characters.
  void GetText(int32_t selector, char* buffer, int32_t size) override;

  const char* name() const { return name_; }

 private:
  char name_[kNameSize] = {};
};

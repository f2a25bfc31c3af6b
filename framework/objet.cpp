/*
 * Keeps each object in its owner's doubly linked child list, with the most recent at the head, and
 * counts the live objects plus each owner's children added and removed. Destruction deletes the
 * children, clears the watcher and then unlinks the object; Close and CloseTree build on CanClose.
 */
#include "framework/objet.h"

#include <cstdint>

#include "support/formatted_text.h"
#include "support/text_utilities.h"

int32_t OBJET::liveObjects_ = 0;

OBJET::OBJET(OBJET* owner, int32_t automatic) : automatic_(automatic), owner_(owner) {
  ++liveObjects_;
  if (!owner_) return;
  ++owner_->childrenAdded_;
  nextSibling_ = owner_->firstChild_;
  if (owner_->firstChild_) owner_->firstChild_->previousSibling_ = this;
  owner_->firstChild_ = this;
  // Only a child added to an empty list also becomes its tail.
  if (!owner_->lastChild_) owner_->lastChild_ = this;
}

OBJET::~OBJET() {
  --liveObjects_;
  if (owner_) ++owner_->childrenRemoved_;
  // Each child's destructor takes it out of this list, so the first child is always a new one.
  while (firstChild_) delete firstChild_;
  if (watcher_) *watcher_ = nullptr;
  if (!owner_) return;
  // With no previous sibling this object is the head; with no next sibling, further down, it is
  // the tail.
  if (previousSibling_) {
    previousSibling_->nextSibling_ = nextSibling_;
  } else {
    owner_->firstChild_ = nextSibling_;
  }
  if (nextSibling_) {
    nextSibling_->previousSibling_ = previousSibling_;
  } else {
    owner_->lastChild_ = previousSibling_;
  }
}

int OBJET::Close() {
  if (!CanClose()) return 0;
  if (!automatic_) delete this;
  return 1;
}

int OBJET::CloseTree(int really) {
  // The walk goes most recent first, and children closed before a refusal stay closed.
  for (OBJET* child = firstChild_; child;) {
    OBJET* next = child->nextSibling_;  // closing may delete the child
    if (!child->CloseTree(really)) return 0;
    child = next;
  }
  return really ? Close() : CanClose();
}

void OBJET::GetText(int32_t, char* buffer, int32_t) {
  if (buffer) NumberText(static_cast<uint32_t>(type), buffer, 10);
}

int OBJET::IsAbove(const OBJET* other) {
  // Equal addresses give 0, so an object is never above itself.
  return reinterpret_cast<uintptr_t>(other) < reinterpret_cast<uintptr_t>(this) ? 1 : 0;
}

AUTO_OBJET::AUTO_OBJET(OBJET* owner, const char* name) : OBJET(owner, 1) { TextCopy(name_, name ? name : "", kNameSize); }

void AUTO_OBJET::GetText(int32_t, char* buffer, int32_t size) { TextCopy(buffer, name_, size); }

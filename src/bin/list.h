// bin/list.h: appending to a list of buffers in constant time per item.
#ifndef MORV_SRC_BIN_LIST_H
#define MORV_SRC_BIN_LIST_H

#include "bvapi/bin.h"

namespace pki::bin {

// ListAppender adds nodes at the end of a caller's list, as
// BVAPI_BIN_LIST_Add does, but finds that end only once (when it is made)
// and then keeps it, so that n additions cost O(n) rather than O(n^2).
// The list must not be changed by other means while the appender is in use.
class ListAppender {
 public:
  explicit ListAppender(UStringListNode** head) noexcept;
  ListAppender(const ListAppender&) = delete;
  ListAppender& operator=(const ListAppender&) = delete;

  // Appends a node holding a deep copy of the buffer. False, and nothing
  // added, when the node or the copy cannot be made or for a null argument.
  bool add(const _UString* buffer) noexcept;

 private:
  UStringListNode** m_tail;  // the null link that the next node fills
};

}  // namespace pki::bin

#endif

/*
 * Stores a text in one field of an out-box row; an unknown key throws before anything is written
 * or repainted.
 */
#include "finishing/finishing_ports.h"

#include "platform/numbered_error.h"

namespace qm::finishing {

void OutboxItem::set(int field, std::string_view text) {
    intake::OutboxRow* row = ports_.outbox.find(key_);
    if (!row) throw NumberedError(kElementNotFound, "Element not found (out-box row " + key_ + ")");
    row->field(field).assign(text);
    if (ports_.refreshOutbox) ports_.refreshOutbox();
}

}  // namespace qm::finishing

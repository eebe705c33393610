/*
 * Builds the store's exception, picking its number from the kind and keeping file and line for
 * callers.
 */
#include "platform/registry/registry.h"

namespace qm::reg {

Error::Error(ErrorKind kind, std::filesystem::path file, int line, const std::string& text)
    : qm::NumberedError(kind == ErrorKind::Damaged ? 1015 : 1016, text),
      kind_(kind),
      file_(std::move(file)),
      line_(line) {}

}  // namespace qm::reg

/*
 * Supplies the default path(): one shared empty string, returned by reference.
 */
#include "remote/transport/listener.h"

namespace quibran::transport {

const std::string& Listener::path() const {
    static const std::string none;
    return none;
}

} // namespace quibran::transport

// An operating-system failure: the errno value and what was being done, so that a message can
// say what failed and why.
#pragma once

#include "platform/hresult.h"

#include <string>

namespace quibran {

struct OsError {
    int code = 0;          ///< errno value; 0 means no error
    std::string operation; ///< "open", "read", "write", "rename" ...

    explicit operator bool() const { return code != 0; }
    /// The system's text for the error ("No such file or directory").
    std::string text() const;
    HRESULT hresult() const { return HresultFromErrno(code); }
};

} // namespace quibran

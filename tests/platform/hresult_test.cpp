#include "platform/hresult.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace quibran {
namespace {

TEST(Hresult, FoldsWin32CodesAndKeepsSuccess) {
    EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
    EXPECT_EQ(static_cast<uint32_t>(HRESULT_FROM_WIN32(win32::ERROR_NO_MORE_FILES)), 0x80070012u);
    EXPECT_EQ(static_cast<uint32_t>(HRESULT_FROM_WIN32(win32::ERROR_CANCELLED)), 0x800704C7u);
    EXPECT_EQ(static_cast<uint32_t>(HRESULT_FROM_WIN32(0x12345)), 0x80072345u);
    EXPECT_TRUE(FAILED(E_POINTER));
    EXPECT_EQ(Win32CodeOf(HRESULT_FROM_WIN32(win32::ERROR_FILE_EXISTS)), 80u);
    EXPECT_EQ(Win32CodeOf(E_POINTER), 0u);
}

TEST(Hresult, MapsErrnoToTheWin32CodesCallersTestFor) {
    struct Case {
        int err;
        uint32_t win32;
    };
    for (const Case& c :
         {Case{ENOENT, 2}, Case{ENOTDIR, 3}, Case{EACCES, 5}, Case{ENOSPC, 112}, Case{EEXIST, 80},
          Case{ENOMEM, 8}, Case{EIO, 31}, Case{ECONNREFUSED, 1225}, Case{ECONNRESET, 10054},
          Case{EPIPE, 109}, Case{EHOSTUNREACH, 1232}, Case{ENETUNREACH, 1231},
          Case{EADDRINUSE, 10048}, Case{ENOTTY, 1200}, Case{ENOTSUP, 50}})
        EXPECT_EQ(Win32ErrorFromErrno(c.err), c.win32) << c.err;
}

} // namespace
} // namespace quibran

// The library's request object: the fields of IZXRemoteRequest and an interlocked reference
// count. The caller that creates it holds one reference; Submit takes another that the library
// drops after the completion callback has returned.
#pragma once

#include "quibranrmt/quibranrmt.h"

#include <atomic>

namespace quibran::rmt {

class RemoteRequestObject final : public IZXRemoteRequest {
public:
    uint32_t AddRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t Release() override {
        const uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

    static RemoteRequestObject* Create() { return new RemoteRequestObject(); }

private:
    RemoteRequestObject() = default;
    ~RemoteRequestObject() = default;
    std::atomic<uint32_t> refs_{1};
};

} // namespace quibran::rmt

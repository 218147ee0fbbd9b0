/*
 * Ties a request's teardown to its twin link and to the controller. The destructor drops the twin
 * link, reports the request through the process-wide forget hook, and then frees batched members
 * from last to first. Twins point at each other without owning, and linkTwins first breaks any
 * earlier links on both sides.
 */
#include "request.h"

namespace {
TkavroRequest::ForgetHook &forgetHook()
{
    static TkavroRequest::ForgetHook hook;
    return hook;
}
} // namespace

TkavroRequest::TkavroRequest() = default;

TkavroRequest::~TkavroRequest()
{
    unlinkTwin();
    if (forgetHook())
        forgetHook()(this);
    postbody.reset();
    if (subrequests) {
        // Members go last to first; each forgets its twin and is forgotten
        // by the controller as it is freed.
        while (!subrequests->empty()) {
            std::unique_ptr<TkavroRequest> member = std::move(subrequests->back());
            subrequests->pop_back();
            member.reset();
        }
        subrequests.reset();
    }
}

void TkavroRequest::linkTwins(TkavroRequest *a, TkavroRequest *b)
{
    a->unlinkTwin();
    b->unlinkTwin();
    a->relatedRequest = b;
    b->relatedRequest = a;
}

void TkavroRequest::setForgetHook(ForgetHook hook)
{
    forgetHook() = std::move(hook);
}

void TkavroRequest::unlinkTwin()
{
    if (relatedRequest) {
        // A back pointer is cleared only while it still names this request, so a twin's newer link
        // is left intact.
        if (relatedRequest->relatedRequest == this)
            relatedRequest->relatedRequest = nullptr;
        relatedRequest = nullptr;
    }
}

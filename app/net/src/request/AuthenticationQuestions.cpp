// Asking for credentials: the delegate (or the queue) and the login dialog on
// the main thread, and their answers coming back to the request thread.
#include <foundation/RunLoop.h>

#include "LibraryState.h"
#include "RequestBlocks.h"
#include "RequestStep.h"
#include "net/request/AuthenticationDialogPresenter.h"
#include "net/request/HTTPRequest.h"

namespace net {

namespace {

// Picks the delegate's server or proxy flag by side, so one check serves both kinds of question.
bool answers(const HTTPRequestDelegate& target, AuthenticationTarget side) {
    return side == AuthenticationTarget::Server ? target.answersAuthentication() : target.answersProxyAuthentication();
}

}  // namespace

// One presenter is shared by every request; it is swapped under classLock because
// showAuthenticationDialog reads it from request threads.
void HTTPRequest::setAuthenticationDialogPresenter(std::shared_ptr<AuthenticationDialogPresenter> presenter) {
    std::lock_guard lock(library().classLock);
    library().dialogPresenter = std::move(presenter);
}

// A synchronous request blocks its caller's loop and cannot wait for an answer.
bool HTTPRequest::willAskDelegateForCredentials(AuthenticationTarget side) {
    if (isSynchronous_) return false;
    std::shared_ptr<HTTPRequestDelegate> target = delegate();
    // With no delegate, the queue is asked in its place.
    if (!target) target = queue();
    const bool block = hasBlock(side == AuthenticationTarget::Server ? &Blocks::authenticationNeeded
                                                                     : &Blocks::proxyAuthenticationNeeded);
    // Neither a willing delegate or queue nor a block for this side is there, so no question is
    // sent and false is returned.
    if (!(target && answers(*target, side)) && !block) return false;
    performOnMainThread([side](HTTPRequest& r) {
        // Delegate and queue are looked up again when the main thread runs this, so the question
        // goes to whichever is set by then. A delegate that answers is preferred over the block,
        // and if neither is there by then, nothing is asked even though true was returned.
        std::shared_ptr<HTTPRequestDelegate> target = r.delegate();
        if (!target) target = r.queue();
        if (target && answers(*target, side)) {
            if (side == AuthenticationTarget::Server) target->authenticationNeededForRequest(r);
            else target->proxyAuthenticationNeededForRequest(r);
            return;
        }
        const Block& block = side == AuthenticationTarget::Server ? r.blocks_->authenticationNeeded
                                                                  : r.blocks_->proxyAuthenticationNeeded;
        if (block) block();
    });
    return true;
}

bool HTTPRequest::showAuthenticationDialog(AuthenticationTarget side) {
    if (isSynchronous_) return false;
    // Each side has its own opt-in flag; without it, no dialog is shown.
    if (!(side == AuthenticationTarget::Server ? shouldPresentAuthenticationDialog_ : shouldPresentProxyAuthenticationDialog_))
        return false;
    std::shared_ptr<AuthenticationDialogPresenter> presenter;
    {
        std::lock_guard lock(library().classLock);
        // The presenter is copied out under the lock, so presenting runs without classLock held.
        presenter = library().dialogPresenter;
    }
    if (!presenter) return false;
    // The report captures the presenter and the request's self() handle, so both are reachable
    // when the scheduled report runs.
    scheduleReport([presenter, request = self()] { presenter->presentAuthenticationDialogForRequest(request); });
    return true;
}

void HTTPRequest::retryUsingSuppliedCredentials() {
    // When request_ is still set, the supplied credentials are applied to it and it resumes;
    // otherwise the whole request starts over through main().
    performOnRequestThread([request = self()] {
        if (request->request_) {
            request->attemptToApplyCredentialsAndResume();
            return;
        }
        request->main();
    });
}

void HTTPRequest::cancelAuthentication() {
    // Failing is sent to the request thread, like retrying, so either answer to a question is
    // handled there.
    performOnRequestThread([request = self()] { request->failAuthentication(); });
}

void HTTPRequest::failAuthentication() {
    const Step step(*this);
    // The request ends with the library's authentication error.
    failWithError(authenticationError());
}

}  // namespace net

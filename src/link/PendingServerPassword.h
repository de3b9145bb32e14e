#pragma once

#include <functional>
#include <memory>

namespace Quarn {

class QuarnRequest;
class QuarnResponse;

// Settles a password change whose reply was lost, after an exchange signed
// with one of the server account's two passwords (the stored one and the
// pending one):
// - a reply the server read and did not refuse shows that the password used
//   is the one it holds: that one is kept and the pending one forgotten;
// - a refusal ("ERR") is tried once more with the other password (post
//   sends that copy); when the server takes it, that password is kept and
//   its reply returned, otherwise the first reply is.
// Nothing happens while there is no pending password, or for a request
// signed with neither. Raises nothing: a failure to read or store the
// account is logged in the request's log at level 256 and the exchange's
// reply returned as it is.
using PostRequest =
    std::function<std::unique_ptr<QuarnResponse>(const std::shared_ptr<const QuarnRequest> &)>;
std::unique_ptr<QuarnResponse>
SettlePendingServerPassword(const std::shared_ptr<const QuarnRequest> &request,
                            std::unique_ptr<QuarnResponse> response,
                            const PostRequest &post);

} // namespace Quarn

// The evidence routes on the connection: a content's body goes through the
// hash into the store piece by piece as it arrives, so an upload never holds
// more than one socket read of it in memory.
#include <boost/asio/redirect_error.hpp>
#include <boost/beast/http.hpp>

#include "evidence_store.hpp"
#include "http_connection.hpp"
#include "limits.hpp"

namespace vl {

namespace {
constexpr std::string_view kListIncomplete = "No se recibio la lista de evidencias completa";
}

net::awaitable<bool> Connection::serveEvidence(Handled& handled, RequestParser& parser) {
  switch (handled.followUp) {
    case FollowUp::EvidencePut:
      co_return co_await receiveEvidence(handled.response, parser, handled.evidence);
    case FollowUp::EvidenceMissing:
      co_return co_await answerMissingEvidence(handled.response, parser);
    case FollowUp::EvidenceGet: {
      auto answer = onStorePool([this, name = handled.evidence] { return server_.evidence.get(name); });
      applyStateAnswer(handled.response, co_await std::move(answer));
      break;
    }
    default:
      break;
  }
  co_return parser.is_done();
}

net::awaitable<bool> Connection::receiveEvidence(Response& response, RequestParser& parser, const std::string& name) {
  EvidenceUpload upload(server_.evidence, name);
  const BodyRead read =
      co_await readBodyPieces(parser, kMaxEvidenceBytes, [&](std::string_view piece) { return upload.add(piece); });
  if (read == BodyRead::TooLarge) writeError(response, http::status::payload_too_large, kEvidenceTooLarge);
  if (read == BodyRead::Broken) writeError(response, http::status::bad_request, kEvidenceIncomplete);
  if (read == BodyRead::TooLarge || read == BodyRead::Broken) co_return false;
  // Flushing and naming the file wait on the disk: off the network thread.
  auto finished = onStorePool([&upload] { return upload.finish(); });
  applyStateAnswer(response, co_await std::move(finished));
  co_return read == BodyRead::Complete;
}

net::awaitable<bool> Connection::answerMissingEvidence(Response& response, RequestParser& parser) {
  std::string body;
  const BodyRead read = co_await readBodyPieces(parser, kMaxEvidenceQueryBody, [&](std::string_view piece) {
    body += piece;
    return true;
  });
  if (read == BodyRead::TooLarge) writeError(response, http::status::payload_too_large, kEvidenceListTooLarge);
  if (read == BodyRead::Broken) writeError(response, http::status::bad_request, kListIncomplete);
  if (read != BodyRead::Complete) co_return false;
  auto answer = onStorePool([this, &body] { return server_.evidence.missing(body); });
  applyStateAnswer(response, co_await std::move(answer));
  co_return true;
}

}  // namespace vl

/*
 * Pulls one upstream file through libcurl's multi interface without a thread of its own. Open sets
 * up the easy handle and pumps until OnHeader sees the final header or the transfer ends, bounded
 * by StallSeconds. Read then pumps until OnBody has buffered bytes or Finish marks the end. OnBody
 * pauses the transfer at BufferCap, and Read resumes it once it has taken the bytes.
 */
#include "resolver/Upstream.h"

#include <chrono>
#include <string_view>

std::unique_ptr<TUpstream> TUpstream::Open(const TRelayTarget& Target, const TFetchOptions& Options,
                                           std::string& Error) {
  std::unique_ptr<TUpstream> U(new TUpstream);
  U->Easy = NewBrowserRequest(Options);
  U->Multi = curl_multi_init();
  if (!U->Easy || !U->Multi) {
    Error = "cannot start a request";
    return nullptr;
  }
  CURL* E = U->Easy.get();
  curl_easy_setopt(E, CURLOPT_URL, Target.Url.c_str());
  if (!Target.Referer.empty()) curl_easy_setopt(E, CURLOPT_REFERER, Target.Referer.c_str());
  // A limit of 1 byte per second over StallSeconds makes libcurl abort a stalled transfer, also
  // after the header, when Open's deadline no longer applies.
  curl_easy_setopt(E, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(E, CURLOPT_LOW_SPEED_TIME, Options.StallSeconds);
  curl_easy_setopt(E, CURLOPT_ERRORBUFFER, U->ErrorText);
  curl_easy_setopt(E, CURLOPT_HEADERFUNCTION, OnHeader);
  // U.get() is the callbacks' user pointer. The object lives on the heap, so returning the
  // unique_ptr keeps that address valid.
  curl_easy_setopt(E, CURLOPT_HEADERDATA, U.get());
  curl_easy_setopt(E, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(E, CURLOPT_WRITEDATA, U.get());
  curl_easy_setopt(E, CURLOPT_BUFFERSIZE, 256L << 10);
  curl_multi_add_handle(U->Multi, E);
  auto Deadline = std::chrono::steady_clock::now() + std::chrono::seconds(Options.StallSeconds);
  while (!U->HeaderIn && !U->Done) {
    if (std::chrono::steady_clock::now() > Deadline) {
      Error = "no answer from the file's server";
      return nullptr;
    }
    U->Pump();
  }
  if (!U->HeaderIn) {
    Error = U->Failure.empty() ? "no answer from the file's server" : U->Failure;
    return nullptr;
  }
  return U;
}

// Easy is destroyed only after this body runs, so it is detached while the multi handle still
// exists.
TUpstream::~TUpstream() {
  if (Multi) {
    if (Easy) curl_multi_remove_handle(Multi, Easy.get());
    curl_multi_cleanup(Multi);
  }
}

// The header is in once a block ends that is neither interim nor a redirect being followed.
size_t TUpstream::OnHeader(char* Data, size_t Size, size_t Count, void* User) {
  auto& U = *static_cast<TUpstream*>(User);
  CURL* E = U.Easy.get();
  long Code = 0;
  if (!EndsFinalHeader(E, std::string_view(Data, Size * Count), Code)) return Size * Count;
  U.Code = Code;
  curl_off_t Length = -1;
  curl_easy_getinfo(E, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &Length);
  U.BodyLength = Length;
  U.Type = InfoText(E, CURLINFO_CONTENT_TYPE);
  U.HeaderIn = true;
  return Size * Count;
}

size_t TUpstream::OnBody(char* Data, size_t Size, size_t Count, void* User) {
  auto& U = *static_cast<TUpstream*>(User);
  // The check comes before the append, so Buffer can exceed BufferCap by one chunk.
  if (U.Buffer.size() >= BufferCap) {
    U.Paused = true;
    return CURL_WRITEFUNC_PAUSE;  // libcurl keeps these bytes and hands them over again
  }
  U.Buffer.append(Data, Size * Count);
  return Size * Count;
}

void TUpstream::Pump() {
  int Running = 0;
  // Waits at most 1 s for activity, so Open's loop gets back to check its deadline.
  curl_multi_poll(Multi, nullptr, 0, 1000, nullptr);
  curl_multi_perform(Multi, &Running);
  int Left = 0;
  while (CURLMsg* Message = curl_multi_info_read(Multi, &Left))
    if (Message->msg == CURLMSG_DONE) Finish(Message->data.result);
}

void TUpstream::Finish(CURLcode Result) {
  Done = true;
  if (Result != CURLE_OK) Failure = ErrorText[0] ? ErrorText : curl_easy_strerror(Result);
}

bool TUpstream::Read(std::string& Out) {
  while (Buffer.empty() && !Done) Pump();
  if (Buffer.empty()) return false;
  Out.clear();
  Out.swap(Buffer);
  // Resumes only after Buffer was emptied, so the chunk that OnBody refused is handed over again
  // into an empty buffer.
  if (Paused) {
    Paused = false;
    curl_easy_pause(Easy.get(), CURLPAUSE_CONT);
  }
  return true;
}

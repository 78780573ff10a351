// One upstream file transfer that the relay pulls from as it sends: libcurl's multi interface
// driven by the reader, so no thread of its own and at most about BufferCap bytes held.
// Owned and used by one thread at a time (the one serving the relay request).
#pragma once

#include <curl/curl.h>

#include <cstdint>
#include <memory>
#include <string>

#include "resolver/CurlHandle.h"
#include "resolver/TokenStore.h"

class TUpstream {
 public:
  static constexpr size_t BufferCap = 1 << 20;

  // Starts fetching Target (Referer sent, no compression asked) and waits until the answer's
  // header is in. Null with Error set when the transfer fails before that.
  static std::unique_ptr<TUpstream> Open(const TRelayTarget& Target, const TFetchOptions& Options,
                                         std::string& Error);
  ~TUpstream();
  TUpstream(const TUpstream&) = delete;
  TUpstream& operator=(const TUpstream&) = delete;

  long Status() const { return Code; }
  int64_t Length() const { return BodyLength; }  // -1 when the upstream gave none
  const std::string& ContentType() const { return Type; }

  // Waits for the next bytes and moves them into Out. False at the end of the body, and when
  // the transfer failed (Error() then says why).
  bool Read(std::string& Out);
  const std::string& Error() const { return Failure; }

 private:
  TUpstream() = default;
  static size_t OnHeader(char* Data, size_t Size, size_t Count, void* User);
  static size_t OnBody(char* Data, size_t Size, size_t Count, void* User);
  void Pump();  // one round of waiting and transferring
  void Finish(CURLcode Result);

  TCurlEasy Easy;
  CURLM* Multi = nullptr;
  char ErrorText[CURL_ERROR_SIZE] = "";
  std::string Buffer;
  bool Paused = false;
  bool HeaderIn = false;
  bool Done = false;
  std::string Failure;
  long Code = 0;
  int64_t BodyLength = -1;
  std::string Type;
};

// The request the client sends, and the loop that sends it. Any thread.
#pragma once

#include <string>

#include "platform/TcpSocket.h"
#include "transfer/HttpAddress.h"

// The GET request for Address, byte for byte: fixed header lines, the Host line without the
// port, a Referer line only when Referer is given, and the Connection line with the blank
// line that ends the request.
std::string BuildRequest(const THttpAddress& Address, const std::string& Referer, bool KeepAlive);

// Sends all of Request. False as soon as a send reports an error.
bool SendRequest(TTcpSocket& Socket, const std::string& Request);

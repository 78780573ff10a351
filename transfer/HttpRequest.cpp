/*
 * Builds the GET request text for an address and sends all of it, looping over partial sends until
 * every byte is out or a send fails.
 */
#include "transfer/HttpRequest.h"

std::string BuildRequest(const THttpAddress& Address, const std::string& Referer, bool KeepAlive) {
  std::string Text = "GET " + Address.Path + " HTTP/1.1\r\n";
  Text += "Accept: */*\r\n";
  Text += "UA-CPU: x86\r\n";
  Text += "Accept-Language: zh-cn\r\n";
  Text +=
      "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; .NET CLR "
      "2.0.50727)\r\n";
  Text += "Host: " + Address.Host + "\r\n";
  if (IsGiven(Referer)) Text += "Referer: " + Referer + "\r\n";
  Text += KeepAlive ? "Connection: Keep-Alive\r\n\r\n" : "Connection: close\r\n\r\n";
  return Text;
}

bool SendRequest(TTcpSocket& Socket, const std::string& Request) {
  size_t Total = 0;
  while (Total < Request.size()) {
    int64_t Sent = Socket.Send(Request.data() + Total, Request.size() - Total);
    // A send of zero bytes counts as failure too, so the loop never spins without progress.
    if (Sent <= 0) return false;
    Total += static_cast<size_t>(Sent);
  }
  return true;
}

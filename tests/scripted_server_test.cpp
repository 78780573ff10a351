// The scripted peer itself: what other tests rely on when they use it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>

#include "tests/ScriptedServer.h"

namespace {

// Opens a TCP connection to the loopback port; on failure it closes the socket and returns -1.
int ConnectTo(uint16_t Port) {
  int Fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in Peer{};
  Peer.sin_family = AF_INET;
  Peer.sin_port = htons(Port);
  Peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(Fd, reinterpret_cast<sockaddr*>(&Peer), sizeof Peer) != 0) {
    close(Fd);
    return -1;
  }
  return Fd;
}

// Blocks until the peer closes or an error occurs, so a test only calls it when the server will
// end the connection.
std::string ReadAll(int Fd) {
  std::string Text;
  char Buffer[1024];
  for (ssize_t N; (N = recv(Fd, Buffer, sizeof Buffer, 0)) > 0;) Text.append(Buffer, N);
  return Text;
}

TEST(GeneratedBytes, RandomAccessMatchesStream) {
  std::string Whole = GeneratedBytes(5, 0, 1000);
  // A slice taken at an offset equals the same slice of the whole stream, which is what lets a
  // script send one file in parts.
  EXPECT_EQ(GeneratedBytes(5, 37, 500), Whole.substr(37, 500));
  EXPECT_NE(GeneratedBytes(6, 0, 1000), Whole);
  EXPECT_NE(Whole.find('\0'), std::string::npos);  // zero bytes occur like any other
}

TEST(ScriptedServer, RecordsRequestAndPlaysScript) {
  TScriptedServer Server({TScript().Send("one ").Pause(20).SendGenerated(10, 1)});
  int Fd = ConnectTo(Server.Port());
  ASSERT_GE(Fd, 0);
  std::string Request = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
  ASSERT_EQ(send(Fd, Request.data(), Request.size(), 0), static_cast<ssize_t>(Request.size()));
  // The pause inside the script does not split or change the bytes the client receives.
  EXPECT_EQ(ReadAll(Fd), "one " + GeneratedBytes(1, 0, 10));
  close(Fd);
  EXPECT_EQ(Server.Requests(), std::vector<std::string>{Request});
}

TEST(ScriptedServer, DestroyedPromptlyWhileClientHoldsSilentConnection) {
  int Fd;
  auto Start = std::chrono::steady_clock::now();
  {
    // The script reads no request and never answers, so the client's connection stays open until
    // the server ends it.
    TScriptedServer Server({TScript().SkipRequest().StaySilent()});
    Fd = ConnectTo(Server.Port());
    ASSERT_GE(Fd, 0);
    while (Server.ConnectionCount() == 0) usleep(1000);
  }
  // The server's destructor must return within 2 s even with that connection still open.
  EXPECT_LT(std::chrono::steady_clock::now() - Start, std::chrono::seconds(2));
  // An empty read means the server closed the connection rather than leaving it open.
  EXPECT_EQ(ReadAll(Fd), "");  // closed by the server
  close(Fd);
}

}  // namespace

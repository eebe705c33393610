// Reads the data port out of a 227 reply: "(h1,h2,h3,h4,p1,p2)". The host
// numbers are read but not used: the data connection always goes to the
// server of the control connection.
#pragma once

#include <string>

namespace qm::ftp {

// 0 and the port (1 to 65535) when the reply holds six numbers of 0 to 255
// between its first "(" and the next ")"; otherwise the error number:
// 9 fewer or more than six numbers or no parentheses, 13 a field that is no
// number, 6 a number or port out of range.
int ParsePasvPort(const std::string& reply, long& port);

// The PORT command's argument for an address and port: "127,0,0,1,78,32".
std::string PortArgument(const std::string& dottedAddress, long port);

}  // namespace qm::ftp

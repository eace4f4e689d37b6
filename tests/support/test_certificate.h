#pragma once
// Certificates made on the spot for TLS tests: a throw-away certificate
// authority and a server certificate it signed, written as PEM files.
#include <string>
#include <vector>

namespace orv::test {

struct TestCertificates {
  std::string caFile;    // the authority's certificate, to trust
  std::string certFile;  // the server's certificate
  std::string keyFile;   // the server's private key
};

// Writes the three files into folder. The server certificate names the given
// host names and IP addresses (subjectAltName) and is valid for a day.
TestCertificates MakeTestCertificates(const std::string& folder,
                                      const std::vector<std::string>& dnsNames = {"localhost"},
                                      const std::vector<std::string>& ipAddresses = {"127.0.0.1"});

}  // namespace orv::test

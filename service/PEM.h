// PEM: the certificate layer's own armour.  Its lines are separated by a
// single LF and the footer has no line end after it (the toolkit's writer,
// BinData::toPem, ends every line with CR LF instead).
#ifndef MORV_SERVICE_PEM_H
#define MORV_SERVICE_PEM_H

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace morv::security::cert {

enum PEMType : int {
  PEM_CERTIFICATE = 0,  // "-----BEGIN CERTIFICATE-----" / "-----END CERTIFICATE-----"
  PEM_PKCS7 = 1,        // "-----BEGIN PKCS7-----" / "-----END PKCS7-----"
};

// Stateless: every operation works on its arguments alone.
class PEM {
 public:
  PEM() = default;
  virtual ~PEM();

  // checkPEM classifies a text: 20 armoured, 0 bare (no LF at all, or no
  // dashes in its first and last lines), any other value malformed (the
  // dash count of the first and last lines, or -1).
  int checkPEM(std::string text);
  // saveCertToRemoveCRLP answers the body of an armoured text with every LF
  // removed (the text after the header line up to the footer), or the whole
  // of a text without "-----" with every LF removed.  CR and blanks stay.
  std::string saveCertToRemoveCRLP(std::string text);
  // makePem cuts |text| into lines of |width| characters, each preceded by
  // |separator|, and adds one separator at the end; the empty text gives one
  // separator.  A width of 0 or less (or a null separator) gives the empty
  // text.
  std::string makePem(int width, const char* separator, std::string text);
  // saveCertString: the stripped body of an armoured text, a bare text
  // unchanged, the empty text for a malformed one.
  std::string saveCertString(std::string text);
  // convertPem: the armour of |type| around a bare Base64 text (lines of
  // |width|), the stripped body of an armoured text whatever |type|, and the
  // empty text for a malformed text or for a bare text with a type other
  // than PEM_CERTIFICATE and PEM_PKCS7.
  std::string convertPem(int width, PEMType type, std::string text);

  // armourLength: the characters writeArmour writes for |count| bytes, each
  // line end written as |lineEndLength| characters; 0 for a width of 0 or
  // less or a type other than PEM_CERTIFICATE and PEM_PKCS7.
  static size_t armourLength(int width, PEMType type, size_t count, size_t lineEndLength);
  // writeArmour writes to |out| the text convertPem makes of the Base64 of
  // |bytes|, with |lineEnd| in place of each LF (the two characters of
  // JSON's escape, for a text written straight into a reply), and answers
  // the end of what it wrote (armourLength characters; no terminator).  The
  // Base64 is never held whole: a large message needs no second copy of its
  // text.  Writes nothing (answers |out|) where armourLength answers 0.
  static char* writeArmour(char* out, int width, PEMType type, std::span<const unsigned char> bytes,
                           std::string_view lineEnd);
};

}  // namespace morv::security::cert

#endif

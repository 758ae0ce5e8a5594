// HMAC-SHA1 (RFC 2104 over SHA-1) of texts for the script string functions.
#pragma once

class String;

class HMACSHA1
{
  public:
    // The HMAC of the message's characters under the key's characters, as 40 lowercase
    // hexadecimal digits; the empty String when a SHA-1 step fails (or the thread's
    // InterruptScope ended it). Keys longer than the 64-byte block are replaced by their
    // SHA-1 digest first. Messages of any length.
    static String ComputeHexDigest(const String &message, const String &key);
};

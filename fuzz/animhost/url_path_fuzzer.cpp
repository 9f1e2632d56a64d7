// URL paths as the player hands them to SI_RequestUrl: conversion to a local path.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "animhost/url/url_path.h"

using namespace zarp::animhost;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // Decoding never lengthens a text, and a converted path never holds a zero byte.
    if (percentDecode(text).size() > text.size()) std::abort();
    const auto local = urlPathToLocalPath(text);
    if (local && (local->size() > text.size() || local->find('\0') != std::string::npos)) std::abort();
    return 0;
}

// The names of unfinished output files: ".<output name>.<pid>-<host><random>.qvpart", hidden,
// beside the output, one per process and file. The encoder's temporaries and the markers of
// claimed output names share it, so that one sweep (removeStaleTemporaries) clears what a
// killed process of either kind left. The host part (8 hex digits) keeps a run from judging by
// process id a name that a run on another machine made in a shared folder. Plain C++ only: the
// program's own code uses it without loading the engine.
#pragma once

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

namespace qv::engine {

inline constexpr const char* kTemporarySuffix = ".qvpart";
inline constexpr size_t kMostNameBytes = 255;

namespace temporary_name_detail {

inline std::string folderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

inline std::string nameOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace temporary_name_detail

// Eight hex digits naming this machine, the first part of the tag in a temporary's name.
inline std::string thisHostTag()
{
    static const std::string tag = [] {
        char host[256] = {};
        if (::gethostname(host, sizeof host - 1) != 0) host[0] = 0;
        uint32_t hash = 2166136261u;  // FNV-1a
        for (const char* c = host; *c; ++c) hash = (hash ^ uint8_t(*c)) * 16777619u;
        char text[9];
        std::snprintf(text, sizeof text, "%08x", hash);
        return std::string(text);
    }();
    return tag;
}

// The temporary name for finalName in this process (a new random part each time).
inline std::string temporaryNameFor(const std::string& finalName)
{
    using namespace temporary_name_detail;
    static thread_local std::mt19937_64 generator{std::random_device{}()};
    char random[9];
    std::snprintf(random, sizeof random, "%08llx", static_cast<unsigned long long>(generator() & 0xffffffffu));
    std::string name = nameOf(finalName);
    const std::string tail = "." + std::to_string(::getpid()) + "-" + thisHostTag() + random + kTemporarySuffix;
    if (1 + name.size() + tail.size() > kMostNameBytes) name.resize(kMostNameBytes - 1 - tail.size());
    const std::string folder = folderOf(finalName);
    return (finalName.find('/') == std::string::npos ? std::string() : folder + (folder == "/" ? "" : "/")) +
           "." + name + tail;
}

// Whether the temporary (a name without folder) was made on this machine, so that its process
// id means something here.
inline bool madeOnThisHost(const std::string& name)
{
    const size_t end = name.size() - std::strlen(kTemporarySuffix);
    const size_t dash = name.rfind('-', end);
    return dash != std::string::npos && end - dash - 1 == 16 && name.compare(dash + 1, 8, thisHostTag()) == 0;
}

// The process id written into a temporary's name; 0 when the name has none.
inline pid_t writerOf(const std::string& name)
{
    const size_t end = name.size() - std::strlen(kTemporarySuffix);
    const size_t dash = name.rfind('-', end);
    const size_t dot = dash == std::string::npos ? std::string::npos : name.rfind('.', dash);
    if (dot == std::string::npos) return 0;
    const std::string digits = name.substr(dot + 1, dash - dot - 1);
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) return 0;
    return pid_t(std::stol(digits));
}

// Whether name (a file name without folder) has the pattern of the temporaries.
inline bool isTemporaryName(const std::string& name)
{
    const size_t suffix = std::strlen(kTemporarySuffix);
    return name.size() > suffix + 2 && name[0] == '.' &&
           name.compare(name.size() - suffix, suffix, kTemporarySuffix) == 0 && writerOf(name) > 0;
}

// The output name a temporary was made for (".<name>.<pid>-<random>.qvpart").
inline std::string outputNameOf(const std::string& temporary)
{
    const size_t dash = temporary.rfind('-');
    const size_t dot = temporary.rfind('.', dash);
    return dot > 1 ? temporary.substr(1, dot - 1) : std::string();
}

}  // namespace qv::engine

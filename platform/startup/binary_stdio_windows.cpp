// Linked into every Windows program of the project: puts the standard streams in binary mode
// before main runs, so that the programs read and write the same bytes as on other systems
// instead of the C runtime's "\r\n" for every "\n".
#include <fcntl.h>
#include <io.h>

namespace {

struct BinaryStandardStreams {
    BinaryStandardStreams() {
        for (int fd = 0; fd <= 2; ++fd) _setmode(fd, _O_BINARY);
    }
} binary_standard_streams;

}  // namespace

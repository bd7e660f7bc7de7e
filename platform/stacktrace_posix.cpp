// Beyond plain POSIX: dladdr and dl_iterate_phdr, extensions of the GNU C library (the BSDs have
// them too), name the frames of shared objects and the symbols a program exports; the program's
// own functions are named from the symbol table of its ELF file, read through /proc/self/exe,
// which is Linux's. That also names them in a program linked statically, where dladdr knows
// nothing.
#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/stacktrace.h"

namespace platform {

namespace {

struct Symbol {
    std::string mangled;
    std::uintptr_t start = 0;
};

struct FunctionSymbol {
    std::uintptr_t start = 0;  // as linked; add the program's load bias for the address
    std::uintptr_t size = 0;
    std::size_t name = 0;  // offset into the names
};

// The functions of the running program, from its own file's symbol table.
struct ProgramSymbols {
    std::uintptr_t bias = 0;
    struct Range {
        std::uintptr_t from, to;
    };
    std::vector<Range> loaded;              // where the program's segments are in memory
    std::vector<FunctionSymbol> functions;  // sorted by start
    std::string names;

    bool holds(std::uintptr_t address) const {
        return std::any_of(loaded.begin(), loaded.end(), [address](const Range& range) {
            return address >= range.from && address < range.to;
        });
    }
};

bool read_at(int fd, void* into, std::size_t size, off_t offset) {
    auto* bytes = static_cast<char*>(into);
    while (size > 0) {
        const ssize_t n = ::pread(fd, bytes, size, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        bytes += n;
        size -= static_cast<std::size_t>(n);
        offset += n;
    }
    return true;
}

// The load bias and the loaded segments of the program itself: the first object listed.
void find_program_in_memory(ProgramSymbols& symbols) {
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* data) {
            auto& found = *static_cast<ProgramSymbols*>(data);
            found.bias = info->dlpi_addr;
            for (ElfW(Half) k = 0; k < info->dlpi_phnum; ++k) {
                const ElfW(Phdr)& segment = info->dlpi_phdr[k];
                if (segment.p_type != PT_LOAD) continue;
                const std::uintptr_t from = info->dlpi_addr + segment.p_vaddr;
                found.loaded.push_back({from, from + segment.p_memsz});
            }
            return 1;
        },
        &symbols);
}

// Reads the function symbols of the program's file: its full symbol table where it has one,
// else its dynamic one. Anything unexpected leaves the table empty (the frames stay unnamed).
void read_program_symbols(ProgramSymbols& symbols) {
    struct File {
        int fd;
        ~File() {
            if (fd >= 0) ::close(fd);
        }
    } const file{::open("/proc/self/exe", O_RDONLY | O_CLOEXEC)};
    const int fd = file.fd;
    if (fd < 0) return;
    Elf64_Ehdr header{};
    if (!read_at(fd, &header, sizeof header, 0)) return;
    if (std::string_view(reinterpret_cast<const char*>(header.e_ident), SELFMAG) !=
            std::string_view(ELFMAG, SELFMAG) ||
        header.e_ident[EI_CLASS] != ELFCLASS64 || header.e_shentsize != sizeof(Elf64_Shdr) ||
        header.e_shnum == 0) {
        return;
    }
    std::vector<Elf64_Shdr> sections(header.e_shnum);
    if (!read_at(fd, sections.data(), sections.size() * sizeof(Elf64_Shdr),
                 static_cast<off_t>(header.e_shoff))) {
        return;
    }
    const auto table = [&](Elf64_Word type) -> const Elf64_Shdr* {
        for (const Elf64_Shdr& section : sections) {
            if (section.sh_type == type && section.sh_link < sections.size()) return &section;
        }
        return nullptr;
    };
    const Elf64_Shdr* symtab = table(SHT_SYMTAB);
    if (symtab == nullptr) symtab = table(SHT_DYNSYM);
    if (symtab == nullptr || symtab->sh_entsize != sizeof(Elf64_Sym)) return;
    const Elf64_Shdr& strtab = sections[symtab->sh_link];
    constexpr std::uint64_t most = std::uint64_t{1} << 30;  // a table larger than this is not ours
    if (symtab->sh_size > most || strtab.sh_size > most) return;

    std::vector<Elf64_Sym> entries(symtab->sh_size / sizeof(Elf64_Sym));
    std::string names(strtab.sh_size, '\0');
    if (!read_at(fd, entries.data(), entries.size() * sizeof(Elf64_Sym),
                 static_cast<off_t>(symtab->sh_offset)) ||
        !read_at(fd, names.data(), names.size(), static_cast<off_t>(strtab.sh_offset))) {
        return;
    }
    for (const Elf64_Sym& entry : entries) {
        if (ELF64_ST_TYPE(entry.st_info) != STT_FUNC || entry.st_shndx == SHN_UNDEF ||
            entry.st_size == 0 || entry.st_name >= names.size()) {
            continue;
        }
        symbols.functions.push_back({entry.st_value, entry.st_size, entry.st_name});
    }
    std::sort(symbols.functions.begin(), symbols.functions.end(),
              [](const FunctionSymbol& a, const FunctionSymbol& b) { return a.start < b.start; });
    symbols.names = std::move(names);
}

// Read when the first frame is to be named (most runs never need one), then kept.
const ProgramSymbols& program_symbols() {
    static const ProgramSymbols symbols = [] {
        ProgramSymbols read;
        find_program_in_memory(read);
        read_program_symbols(read);
        return read;
    }();
    return symbols;
}

// The program's own function that holds `address`, when the address is in the program.
std::optional<Symbol> program_function(std::uintptr_t address) {
    const ProgramSymbols& symbols = program_symbols();
    if (!symbols.holds(address)) return std::nullopt;
    const std::uintptr_t linked = address - symbols.bias;
    auto after = std::upper_bound(
        symbols.functions.begin(), symbols.functions.end(), linked,
        [](std::uintptr_t at, const FunctionSymbol& function) { return at < function.start; });
    if (after == symbols.functions.begin()) return std::nullopt;
    const FunctionSymbol& function = *(after - 1);
    if (linked - function.start >= function.size) return std::nullopt;
    return Symbol{std::string(symbols.names.c_str() + function.name),
                  symbols.bias + function.start};
}

// The function holding `address`: from the dynamic linker where it knows the name, else from
// the program's own symbol table. A return address points just past the call, so the call
// itself is looked up.
std::optional<Symbol> find_symbol(std::uintptr_t address) {
    const std::uintptr_t call = address - 1;
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(call), &info) != 0 && info.dli_sname != nullptr) {
        return Symbol{info.dli_sname, reinterpret_cast<std::uintptr_t>(info.dli_saddr)};
    }
    return program_function(call);
}

}  // namespace

std::string symbol_name(std::uintptr_t address) {
    const std::optional<Symbol> symbol = find_symbol(address);
    if (!symbol) return {};
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(
        abi::__cxa_demangle(symbol->mangled.c_str(), nullptr, nullptr, &status), std::free);
    if (status == 0 && demangled) return demangled.get();
    return symbol->mangled;
}

std::uintptr_t symbol_start(std::uintptr_t address) {
    const std::optional<Symbol> symbol = find_symbol(address);
    return symbol ? symbol->start : 0;
}

}  // namespace platform

// The vesk executable: the real process's arguments, standard streams and
// environment handed to the command line in vesk_core.
#include "vesk/cli.hpp"

#include "platform/system.hpp"

#include <ostream>
#include <streambuf>

namespace {

// Standard output or standard error through platform::write_std, which
// shows UTF-8 correctly on a Windows console whatever its code page (the C
// runtime's streams would hand the console our bytes to read in its own
// code page) and passes the bytes unchanged to pipes and files. The console
// gets whole characters only: a UTF-8 sequence cut by the end of the buffer
// waits for its rest. Each line goes out in one write (one that fits the
// buffer), so that lines of processes writing to one file or pipe never
// interleave mid-line: a full buffer writes up to its last line end, and a
// stream synced after every output operation (standard error) writes only
// whole lines then, the rest when it is flushed at the end.
class StdStreamBuffer final : public std::streambuf {
public:
    enum class Sync { everything, whole_lines };

    StdStreamBuffer(nv::platform::StdStream stream, Sync sync) : stream_(stream), sync_(sync) {
        setp(buffer_, buffer_ + sizeof buffer_);
    }
    StdStreamBuffer(const StdStreamBuffer&) = delete;
    StdStreamBuffer& operator=(const StdStreamBuffer&) = delete;
    ~StdStreamBuffer() override { write_out(pending()); }

protected:
    int_type overflow(int_type c) override {
        if (!write_out(up_to_line_end())) return traits_type::eof();
        if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
        if (pptr() == epptr() && !write_out(pending())) return traits_type::eof();
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
        return c;
    }

    int sync() override { return write_out(sync_ == Sync::whole_lines ? up_to_line_end() : pending()) ? 0 : -1; }

private:
    std::size_t pending() const { return static_cast<std::size_t>(pptr() - pbase()); }

    // What to write now: through the last line end, or, with none in a full
    // buffer, all but an unfinished character.
    std::size_t up_to_line_end() const {
        const std::size_t size = pending();
        for (std::size_t end = size; end > 0; --end) {
            if (pbase()[end - 1] == '\n') return end;
        }
        if (pptr() != epptr()) return 0;
        return size - unfinished_tail(pbase(), size);
    }

    // How many bytes at the end of [data, data + size) start a UTF-8
    // sequence that is not complete yet.
    static std::size_t unfinished_tail(const char* data, std::size_t size) {
        for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
            const auto byte = static_cast<unsigned char>(data[size - back]);
            if ((byte & 0xC0) == 0x80) continue;  // a continuation byte: look further back
            const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC0 ? 2 : 1;
            return length > back ? back : 0;
        }
        return 0;
    }

    // Writes the first `count` buffered bytes and keeps the rest; false when
    // writing failed.
    bool write_out(std::size_t count) {
        const std::size_t size = pending();
        const std::size_t keep = size - count;
        const bool ok = count == 0 || !nv::platform::write_std(stream_, std::string_view(pbase(), count));
        std::char_traits<char>::move(buffer_, pbase() + (size - keep), keep);
        setp(buffer_, buffer_ + sizeof buffer_);
        pbump(static_cast<int>(keep));
        return ok;
    }

    nv::platform::StdStream stream_;
    Sync sync_;
    char buffer_[8192];
};

}  // namespace

int main(int argc, char** argv) {
    nv::platform::init_process();
    std::vector<std::string> arguments = nv::platform::program_arguments(argc, argv);
    if (!arguments.empty()) arguments.erase(arguments.begin());

    StdStreamBuffer out_buffer(nv::platform::StdStream::out, StdStreamBuffer::Sync::everything);
    StdStreamBuffer err_buffer(nv::platform::StdStream::err, StdStreamBuffer::Sync::whole_lines);
    std::ostream out(&out_buffer);
    std::ostream err(&err_buffer);
    // Errors appear at once, line by line, as on an unbuffered standard error.
    err.setf(std::ios::unitbuf);
    vesk::CommandIo io{
        nv::platform::read_stdin_to_end,
        out, err, nv::platform::get_env};
    const int code = vesk::run_vesk(arguments, io);
    out.flush();
    return code;
}

// gndecoder.decode: a receiver's stream decoded by the library's registry of receiver types,
// block by block, as an iterator that keeps the decoder's counts.

#include <fcntl.h>
#include <pybind11/stl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <deque>
#include <map>
#include <optional>
#include <vector>

#include "Common.h"
#include "GnDecoder/decoders/ReceiverTypes.h"
#include "GnDecoder/gnss/Calendar.h"
#include "GnDecoder/io/ByteSource.h"

namespace gn::python {
namespace {

constexpr std::size_t kReadBuffer = 65536;

// Whether the module has a Python class of the block (what decode yields).
bool HasPythonClass(NotifyData& block) {
    return dynamic_cast<RawObsBlock*>(&block) != nullptr ||
           dynamic_cast<RawEphBlock*>(&block) != nullptr ||
           dynamic_cast<RawEphGloBlock*>(&block) != nullptr ||
           dynamic_cast<StationInfoBlock*>(&block) != nullptr;
}

// Whether `source` names a file (neither "-" nor a URL).
bool IsFile(const std::string& source) {
    std::string error;
    return source != "-" && !io::IsLiveByteSource(source) &&
           io::CheckByteSource(source, {}, &error);
}

// A file that cannot be decoded raises the OSError that the record readers raise: the one errno
// describes, with the path (FileNotFoundError, PermissionError, IsADirectoryError).
void RaiseIfDirectory(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode)) {
        errno = EISDIR;
        ThrowOsError(path);
    }
}

void RaiseIfUnopenable(const std::string& path) {
    // O_NONBLOCK: a FIFO opens at once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        ThrowOsError(path);
    }
    ::close(fd);
}

// The blocks of one stream, decoded as the iteration asks for them.
class Decoding {
public:
    Decoding(const std::string& source, const std::string& receiver,
             const std::optional<std::string>& time) {
        const decoders::ReceiverType* type = decoders::FindReceiverType(receiver);
        if (type == nullptr || !decoders::HasDecoder(type->id)) {
            throw py::value_error("no decoder of receiver type \"" + receiver +
                                  "\": the receiver is one of " + decoders::DecoderNames());
        }
        DecoderOptions options;
        if (time) {
            const std::optional<double> date = ParseDate(*time);
            if (!date) {
                throw py::value_error("time wants a date YYYY/MM/DD, not \"" + *time + "\"");
            }
            options.referenceTime = Gps_Time(*date + 43200.0);  // noon of that day
            options.referenceTime->Norm();
        }
        io::ByteSourceOptions sourceOptions;
        // Ctrl-C ends a wait for a live source; the KeyboardInterrupt is raised afterwards.
        sourceOptions.stopRequested = [] {
            py::gil_scoped_acquire gil;
            return PyErr_CheckSignals() != 0;
        };
        if (IsFile(source)) {
            RaiseIfDirectory(source);
        }
        std::string error;
        {
            py::gil_scoped_release release;
            source_ = io::OpenByteSource(source, sourceOptions, &error);
        }
        if (!source_) {
            RaisePendingSignal();
            if (IsFile(source)) {
                RaiseIfUnopenable(source);
            }
            PyErr_SetString(PyExc_OSError, error.c_str());
            throw py::error_already_set();
        }
        decoder_ = decoders::MakeDecoder(
            type->id,
            [this](NotifyData* block) {
                if (HasPythonClass(*block)) {
                    pending_.emplace_back(block);
                } else {
                    ++notYielded_[block->RegistryName()];
                    block->Delete();
                }
            },
            options);
    }

    ~Decoding() {
        for (NotifyData* block : pending_) {
            block->Delete();
        }
    }

    Decoding(const Decoding&) = delete;
    Decoding& operator=(const Decoding&) = delete;

    py::object Next() {
        while (pending_.empty() && !finished_) {
            ReadMore();
        }
        if (pending_.empty()) {
            if (!inputError_.empty()) {
                const std::string error = inputError_;
                inputError_.clear();
                PyErr_SetString(PyExc_OSError, error.c_str());
                throw py::error_already_set();
            }
            throw py::stop_iteration();
        }
        NotifyData* block = pending_.front();
        pending_.pop_front();
        return TakeBlock(block);
    }

    // The decoder's counts so far, and the blocks without a Python class.
    py::dict Counts() const {
        const DecoderCounts counts = decoder_->CommonCounts();
        py::dict result;
        result["frames"] = counts.frames;
        result["garbage_bytes"] = counts.garbageBytes;
        result["decoded"] = counts.decoded;
        result["skipped"] = counts.skipped;
        result["damaged"] = counts.damaged;
        result["not_yielded"] = notYielded_;
        return result;
    }

private:
    // Feeds the decoder the next chunk of the source, or finishes it at the end.
    void ReadMore() {
        long n = 0;
        {
            py::gil_scoped_release release;
            n = source_->Read(buffer_);
        }
        if (n > 0) {
            decoder_->Feed(std::span(buffer_).first(static_cast<std::size_t>(n)));
            return;
        }
        if (n < 0) {
            inputError_ = source_->Error();
        }
        decoder_->Finish();
        finished_ = true;
        RaisePendingSignal();
    }

    // Raises what a signal handler left pending (KeyboardInterrupt).
    static void RaisePendingSignal() {
        if (PyErr_Occurred() != nullptr || PyErr_CheckSignals() != 0) {
            throw py::error_already_set();
        }
    }

    std::unique_ptr<io::ByteSource> source_;
    std::unique_ptr<Decoder> decoder_;
    std::vector<unsigned char> buffer_ = std::vector<unsigned char>(kReadBuffer);
    std::deque<NotifyData*> pending_;
    std::map<std::string, std::uint64_t> notYielded_;
    std::string inputError_;
    bool finished_ = false;
};

}  // namespace

void BindDecoding(py::module_& module) {
    py::class_<Decoding>(module, "Decoding",
                         "the blocks of a receiver's stream, decoded as they are asked for")
        .def("__iter__", [](Decoding& self) -> Decoding& { return self; })
        .def("__next__", &Decoding::Next)
        .def_property_readonly("counts", &Decoding::Counts,
                               "frames, garbage_bytes, and decoded, skipped, damaged and "
                               "not_yielded counts by block class or reason");
    module.def(
        "_decode",
        [](const std::string& source, const std::string& receiver,
           const std::optional<std::string>& time) {
            return std::make_unique<Decoding>(source, receiver, time);
        },
        py::arg("source"), py::arg("receiver"), py::arg("time") = py::none());
}

}  // namespace gn::python

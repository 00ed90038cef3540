#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "Common.h"

namespace gn::python {
namespace {

PyObject* recordErrorType = nullptr;

// The records of one file, each loaded into a block of its class; raises RecordError at the
// first record that cannot be read, after every record before it.
class RecordIterator {
public:
    explicit RecordIterator(const std::string& path) : file_(path) {}

    py::object Next() {
        if (finished_) {
            throw py::stop_iteration();
        }
        std::optional<RecordFileRecord> record = file_.Reader().Next();
        if (!record) {
            finished_ = true;
            if (const auto& fault = file_.Reader().Fault()) {
                ThrowFault(file_.Path(), *fault);
            }
            throw py::stop_iteration();
        }
        std::string reason;
        NotifyData* block = LoadRecordBlock(*record, &reason);
        if (block == nullptr) {
            finished_ = true;
            ThrowRecordError(file_.Path(), record->offset, reason);
        }
        return TakeBlock(block);
    }

private:
    OpenRecordFile file_;
    bool finished_ = false;
};

[[noreturn]] void ThrowWriterError(const RecordFileWriter& writer) {
    PyErr_SetString(PyExc_OSError, writer.Error().c_str());
    throw py::error_already_set();
}

// Writes every block of `blocks` (any iterable) into a new record file at `path`; the file
// appears only when all of them were written.
void Write(const std::string& path, const py::iterable& blocks) {
    const py::object blockType = py::module_::import("gndecoder._gndecoder").attr("Block");
    RecordFileWriter writer;
    if (!writer.Open(path)) {
        ThrowWriterError(writer);
    }
    for (py::handle item : blocks) {
        ADataBlock* block = py::isinstance(item, blockType) ? py::cast<ADataBlock*>(item) : nullptr;
        if (block == nullptr || !RecordClassOf(*block)) {
            writer.Discard();
            throw py::type_error(py::repr(item).cast<std::string>() +
                                 " is not a block with a byte format");
        }
        if (!writer.Write(*block)) {
            writer.Discard();
            ThrowWriterError(writer);
        }
    }
    if (!writer.Commit()) {
        ThrowWriterError(writer);
    }
}

}  // namespace

void DefineRecordError(py::module_& module) {
    recordErrorType = PyErr_NewExceptionWithDoc(
        "gndecoder.RecordError",
        "A record file holds a record that cannot be read. Attributes: path, offset (of the "
        "record's first byte) and reason.",
        PyExc_ValueError, nullptr);
    module.attr("RecordError") = py::handle(recordErrorType);
}

void ThrowRecordError(const std::string& path, std::uint64_t offset, const std::string& reason) {
    const std::string message =
        path + ": bad record at offset " + std::to_string(offset) + ": " + reason;
    py::object error = py::reinterpret_steal<py::object>(
        PyObject_CallFunction(recordErrorType, "s", message.c_str()));
    if (!error) {
        throw py::error_already_set();
    }
    error.attr("path") = path;
    error.attr("offset") = offset;
    error.attr("reason") = reason;
    PyErr_SetObject(recordErrorType, error.ptr());
    throw py::error_already_set();
}

void ThrowFault(const std::string& path, const RecordFileFault& fault) {
    if (fault.readError) {
        PyErr_SetString(PyExc_OSError, fault.reason.c_str());
        throw py::error_already_set();
    }
    ThrowRecordError(path, fault.offset, fault.reason);
}

void ThrowOsError(const std::string& path) {
    PyErr_SetFromErrnoWithFilename(PyExc_OSError, path.c_str());
    throw py::error_already_set();
}

OpenRecordFile::OpenRecordFile(const std::string& path) : path_(path) {
    fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0) {
        ThrowOsError(path);
    }
    struct stat status {};
    if (::fstat(fd_, &status) != 0 || S_ISDIR(status.st_mode)) {
        const int error = S_ISDIR(status.st_mode) ? EISDIR : errno;
        ::close(fd_);
        errno = error;
        ThrowOsError(path);
    }
    reader_ = std::make_unique<RecordFileReader>(fd_, path);
    if (!reader_->IsOpen()) {
        ::close(fd_);
        PyErr_SetString(PyExc_OSError, reader_->Error().c_str());
        throw py::error_already_set();
    }
}

OpenRecordFile::~OpenRecordFile() {
    reader_.reset();
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void BindRecords(py::module_& module) {
    py::class_<RecordIterator>(module, "_RecordIterator")
        .def("__iter__", [](RecordIterator& self) -> RecordIterator& { return self; })
        .def("__next__", &RecordIterator::Next);
    module.def(
        "_records", [](const std::string& path) { return std::make_unique<RecordIterator>(path); },
        py::arg("path"));
    module.def("_write", &Write, py::arg("path"), py::arg("blocks"));
}

}  // namespace gn::python

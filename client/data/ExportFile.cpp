#include "data/ExportFile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <utility>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

wire::Error errnoError(int e)
{
    return wire::fail(FileErrorText(e).toStdString());
}

QByteArray nativePath(const QString &path) { return QFile::encodeName(path); }

// A descriptor closed on every path.
class Fd {
public:
    explicit Fd(int fd) : m_fd(fd) {}
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return m_fd; }
    // Closes now: the result of close() is the last word on delayed write errors.
    int close()
    {
        const int r = ::close(m_fd);
        m_fd = -1;
        return r;
    }

private:
    int m_fd;
};

// LibreOffice marks a document it has open with ".~lock.NAME#" beside it; replacing the file
// under it would have the next save there overwrite this export.
bool heldByOfficeProgram(const QFileInfo &target)
{
    return QFileInfo::exists(target.absolutePath() + QStringLiteral("/.~lock.") + target.fileName()
                             + u'#');
}

} // namespace

QString FileErrorText(int e)
{
    QString cause;
    switch (e) {
    case ENOSPC:
    case EDQUOT:
        cause = QStringLiteral("磁盘已满");
        break;
    case EACCES:
    case EPERM:
    case EROFS:
        cause = QStringLiteral("没有写入权限");
        break;
    case EBUSY:
    case ETXTBSY:
    case EAGAIN:
        cause = QStringLiteral("文件被占用");
        break;
    case EFBIG:
        cause = QStringLiteral("文件超过了允许的大小");
        break;
    case ENOENT:
    case ENOTDIR:
        cause = QStringLiteral("文件夹不存在");
        break;
    case ENAMETOOLONG:
        cause = QStringLiteral("文件名太长");
        break;
    case EISDIR:
        cause = QStringLiteral("已有同名的文件夹");
        break;
    case EIO:
        cause = QStringLiteral("读写磁盘出错");
        break;
    default:
        cause = QStringLiteral("写入文件出错");
        break;
    }
    return cause + QStringLiteral(" (") + qt_error_string(e) + u')';
}

wire::Error IncompleteFileError(const QString &detail)
{
    return wire::fail((QStringLiteral("文件没有完整写入磁盘,可能磁盘已满或超过了文件大小的限制 (")
                       + detail + u')')
                          .toStdString());
}

wire::Result<TExportFile> TExportFile::Open(const QString &target)
{
    const QFileInfo info(target);
    struct stat st {};
    if (::stat(nativePath(target).constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return errnoError(EISDIR);
        // A file without write permission is refused even where the user could replace it
        // (an administrator, or the owner of the folder): read-only means keep it.
        if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0
            || ::access(nativePath(target).constData(), W_OK) != 0)
            return errnoError(EACCES);
        if (heldByOfficeProgram(info))
            return wire::fail((FileErrorText(EBUSY) + QStringLiteral(",请先在其他程序中关闭它"))
                                  .toStdString());
    } else if (errno != ENOENT) {
        return errnoError(errno);
    }
    // A link stays a link: the file it points to is the one replaced.
    const QString base = info.isSymLink() && info.exists() ? info.canonicalFilePath()
                                                            : info.absoluteFilePath();
    // The temporary file is created with the user's usual mode (0666 less the umask).
    for (int n = 0; n < 100; ++n) {
        const QString temp = n == 0 ? base + QStringLiteral(".part")
                                    : base + QStringLiteral(".%1.part").arg(n);
        const int fd = ::open(nativePath(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                              0666);
        if (fd >= 0) {
            ::close(fd);
            return TExportFile(base, temp);
        }
        if (errno != EEXIST)
            return errnoError(errno);
    }
    return errnoError(EEXIST);
}

TExportFile::TExportFile(TExportFile &&other) noexcept
    : m_target(std::move(other.m_target)), m_temp(std::exchange(other.m_temp, QString()))
{
}

TExportFile::~TExportFile()
{
    if (!m_temp.isEmpty())
        ::unlink(nativePath(m_temp).constData());
}

wire::Result<void> TExportFile::Write(std::span<const std::uint8_t> content)
{
    Fd fd(::open(nativePath(m_temp).constData(), O_WRONLY | O_TRUNC | O_CLOEXEC));
    if (fd.get() < 0)
        return errnoError(errno);
    std::size_t done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd.get(), content.data() + done, content.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errnoError(errno);
        }
        done += std::size_t(n);
    }
    if (fd.close() != 0)
        return errnoError(errno);
    return {};
}

wire::Result<void> TExportFile::Commit(
    const std::function<wire::Result<void>(const QString &)> &verify)
{
    const QByteArray temp = nativePath(m_temp);
    {
        // Space the file system only promised (delayed allocation, quotas on network
        // folders) is claimed here or never: fsync reports what write() did not.
        Fd fd(::open(temp.constData(), O_RDONLY | O_CLOEXEC));
        if (fd.get() < 0)
            return errnoError(errno);
        if (::fsync(fd.get()) != 0)
            return errnoError(errno);
    }
    if (auto checked = verify(m_temp); !checked)
        return checked;
    const QByteArray target = nativePath(m_target);
    struct stat old {};
    if (::stat(target.constData(), &old) == 0 && ::chmod(temp.constData(), old.st_mode & 07777) != 0)
        return errnoError(errno);
    if (::rename(temp.constData(), target.constData()) != 0)
        return errnoError(errno);
    m_temp.clear();
    return {};
}

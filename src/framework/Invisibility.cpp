#include "Invisibility.h"

#include "PosixFs.h"

Invisibility Invisibility::fromHiddenList(std::string_view contents)
{
    Invisibility result;
    std::size_t start = 0;
    while (start < contents.size()) {
        std::size_t end = contents.find('\n', start);
        if (end == std::string_view::npos)
            end = contents.size();
        if (end > start)
            result.mListed.emplace(contents.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

Invisibility Invisibility::forFolder(int dirFd)
{
    std::string contents;
    if (posixfs::readSmallFileAt(dirFd, kHiddenListName.data(), contents, kHiddenListMaxBytes) != 0)
        return {};
    return fromHiddenList(contents);
}

Invisibility Invisibility::forFolderPath(std::string_view folderPath)
{
    std::string path(folderPath);
    if (path.empty() || path.back() != '/')
        path.push_back('/');
    path.append(kHiddenListName);
    std::string contents;
    if (posixfs::readSmallFile(path, contents, kHiddenListMaxBytes) != 0)
        return {};
    return fromHiddenList(contents);
}

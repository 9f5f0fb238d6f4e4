#pragma once

#include <QByteArray>
#include <initializer_list>

namespace tarvessa::test {

// A byte string written as numbers, so a test's bytes read as the device sends them.
inline QByteArray Bytes(std::initializer_list<int> values) {
    QByteArray bytes;
    for (int v : values)
        bytes.append(static_cast<char>(v));
    return bytes;
}

} // namespace tarvessa::test

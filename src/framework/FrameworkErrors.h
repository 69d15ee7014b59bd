#pragma once

#include <QByteArray>
#include <QString>

#include <exception>

// The framework's run-time errors. Each kind is its own class so that a
// handler can catch exactly the failure it expects; all of them carry an
// optional message and derive from RuntimeException.
class RuntimeException : public std::exception
{
public:
    explicit RuntimeException(const QString &message = {}) : mMessage(message), mWhat(message.toUtf8()) {}

    [[nodiscard]] const QString &message() const noexcept { return mMessage; }
    [[nodiscard]] const char *what() const noexcept override { return mWhat.constData(); }

private:
    QString mMessage;
    QByteArray mWhat;
};

// An index or range outside a collection, or two lists that must match in
// length and don't.
class OutOfBoundsException : public RuntimeException
{
public:
    using RuntimeException::RuntimeException;
};

// A value of a kind the operation can't take.
class TypeMismatchException : public RuntimeException
{
public:
    using RuntimeException::RuntimeException;
};

// An object was needed and nil (or an empty reference) was given.
class NilObjectException : public RuntimeException
{
public:
    using RuntimeException::RuntimeException;
};

// A function looked up by name at run time is not in the library that should
// hold it.
class FunctionNotFoundException : public RuntimeException
{
public:
    using RuntimeException::RuntimeException;
};

// An argument the operation can't take, such as a collection given to
// itself as an element.
class InvalidArgumentException : public RuntimeException
{
public:
    using RuntimeException::RuntimeException;
};

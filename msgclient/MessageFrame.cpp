/*
 * Builds length-prefixed frames and takes them out of a byte stream again. Reader keeps the
 * received bytes in one buffer with an offset to the first byte not yet taken; append fills it,
 * and next moves the offset on by one whole frame at a time.
 */
#include "msgclient/MessageFrame.h"

namespace MessageFrame {

namespace {

// The payload length of the frame starting at pos, or -1 while its header is incomplete.
qsizetype lengthAt(const QByteArray &buffer, qsizetype pos)
{
    if (buffer.size() - pos < HeaderSize)
        return -1;
    // The uchar casts keep bytes above 0x7F from turning negative; the header bytes 0x2C 0x01 give
    // 300.
    return qsizetype(uchar(buffer.at(pos))) | (qsizetype(uchar(buffer.at(pos + 1))) << 8);
}

} // namespace

QByteArray keepAlivePayload()
{
    return QByteArrayLiteral("#$%^#");
}

QByteArray numberPayload(qint32 number)
{
    return QByteArray::number(number);
}

QByteArray encode(const QByteArray &payload)
{
    const QByteArray body = payload.left(MaxPayload);
    QByteArray frame;
    frame.reserve(HeaderSize + body.size());
    frame.append(char(body.size() & 0xFF));
    frame.append(char((body.size() >> 8) & 0xFF));
    frame.append(body);
    return frame;
}

void Reader::append(const QByteArray &bytes)
{
    // Forget what has been taken before growing, so the buffer holds only pending bytes.
    if (m_offset > 0) {
        m_buffer.remove(0, m_offset);
        m_offset = 0;
    }
    m_buffer.append(bytes);
}

bool Reader::hasFrame() const
{
    const qsizetype length = lengthAt(m_buffer, m_offset);
    return length >= 0 && buffered() >= HeaderSize + length;
}

bool Reader::next(QByteArray &payload)
{
    // An incomplete frame leaves both payload and the buffer untouched, so the caller can append
    // more and try again.
    if (!hasFrame())
        return false;
    const qsizetype length = lengthAt(m_buffer, m_offset);
    payload = m_buffer.mid(m_offset + HeaderSize, length);
    m_offset += HeaderSize + length;
    if (m_offset == m_buffer.size())
        clear();
    return true;
}

void Reader::discardIncomplete()
{
    // Steps over the complete frames without taking them; with a 5-byte frame and one stray byte
    // after it, end stops at 5 and the stray byte is cut.
    qsizetype end = m_offset;
    for (qsizetype length;
         (length = lengthAt(m_buffer, end)) >= 0 && m_buffer.size() - end >= HeaderSize + length;)
        end += HeaderSize + length;
    m_buffer.truncate(end);
}

void Reader::clear()
{
    m_buffer.clear();
    m_offset = 0;
}

} // namespace MessageFrame

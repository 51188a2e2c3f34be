/*
 * Serves the remote calls that add and remove window handles in the main window's list, where each
 * handle is one decimal line. The object reaches that window through its factory, which is also
 * its parent and ends its life on Release.
 */
#include "msgclient/QvMessage.h"

#include "msgclient/QvMessageFactory.h"
#include "msgclient/U_Client.h"
#include "platform/StringRules.h"

#include <exception>

TQvMessage::TQvMessage(TQvMessageFactory *factory, QString path, QString creator)
    : QObject(factory)
    , m_factory(factory)
    , m_path(std::move(path))
    , m_creator(std::move(creator))
{
}

QDBusVariant TQvMessage::emptyVariant()
{
    return QDBusVariant(QVariant(QString()));
}

uchar TQvMessage::AddHwnd(int FHandle, QDBusVariant &MChandle)
{
    // Set first so that every return hands back a valid variant: handle 0 leaves with the empty
    // text, a later failure possibly with the window handle already filled in.
    MChandle = emptyVariant();
    if (FHandle == 0)
        return 1;
    try {
        TQvMessageClinetFrm *form = m_factory->form();
        MChandle = QDBusVariant(QVariant(qint32(form->Handle())));
        const QStringList lines = form->handleLines();
        for (const QString &line : lines) {
            if (StrToInt(line) == FHandle)
                return 0;
        }
        form->appendHandleLine(QString::number(FHandle));
        return 0;
    } catch (const std::exception &) {
        return 1; // MChandle keeps the handle
    }
}

uchar TQvMessage::FreeHwnd(int FHandle)
{
    TQvMessageClinetFrm *form = m_factory->form();
    QStringList lines = form->handleLines();
    for (qsizetype i = 0; i < lines.size(); ++i) {
        int value = 0;
        // A line that is not a number matches no handle.
        if (TryStrToInt(lines.at(i), value) && value == FHandle) {
            // AddHwnd does not add a handle it finds listed, so the search stops at the first
            // match; an unknown handle changes nothing.
            lines.removeAt(i);
            form->setHandleLines(lines);
            break;
        }
    }
    return 0;
}

void TQvMessage::Release()
{
    // The factory deletes this object later, not during the call, so the slot can still return.
    m_factory->release(this);
}

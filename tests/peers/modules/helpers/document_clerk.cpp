// One clerk's shell for the tests of what two clerks see of one document: the real document
// forms of the module libraries in a process of its own, on its own link to the server,
// driven by one command a line on standard input, answered by one line on standard output.
//   document-clerk PORT OPID
//   open LIBRARY CLASS BILLNO  the form, the document chosen in its list    -> the state
//   change                     a letter typed into the remark               -> the state
//   query                      查询 clicked: the list and the document read again -> the state
//   save                       保存 clicked                                 -> the state
//   new                        新增 clicked, a change given up              -> the state
//   close                      the form's window closed, a change given up  -> closed
//   unlock BILLNO              解锁: the document's lock deleted and saved  -> unlocked
//   ok                         the open message box answered 确定           -> the state
//   remark                     the remark as shown                          -> its text
// The state: "lock=<the lock label> save=<0|1> remark=<rw|ro> lines=<rw|ro>" (the first
// line's goods cell), then " message=<text>" of a message box open over the form; a failure:
// "failed <why>".
#include "tests/peers/modules/ModuleHost.h"
#include "sdk/ModuleForm.h"

#include "platform/widgets/Application.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTableView>
#include <QTest>

#include <cstdio>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

class Clerk final {
public:
    Clerk(int port, const QString &opId)
        : m_link(new TestServerLink(port))
    {
        SignIn(m_main, *m_link, opId);
    }

    QString run(const QStringList &words)
    {
        const QString command = words.value(0);
        if (command == u"open"_s && words.size() == 4)
            return open(words[1], words[2].toLatin1(), words[3]);
        if (!m_form)
            return u"failed no form open"_s;
        if (command == u"change"_s) {
            QTest::keyClicks(m_form->findChild<QLineEdit *>(u"edtRemark"_s), u"x"_s);
            return state();
        }
        if (command == u"query"_s) {
            m_form->findChild<QPushButton *>(u"btnQuery"_s)->click();
            return state();
        }
        if (command == u"save"_s) {
            m_form->findChild<QPushButton *>(u"btnSave"_s)->click();
            return state();
        }
        // 审核; 作废 and 删除 once the clerk answered 是.
        if (const QString button = command == u"approve"_s ? u"btnApprove"_s
                                   : command == u"void"_s  ? u"btnVoid"_s
                                   : command == u"delete"_s ? u"btnDelete"_s
                                                            : QString();
            !button.isEmpty()) {
            m_form->findChild<QPushButton *>(button)->click();
            if (command != u"approve"_s) {
                QMessageBox *box = OpenMessage(m_form);
                if (!box || !Answer(box, u"是"_s))
                    return u"failed the question was not answered"_s;
            }
            return state();
        }
        if (command == u"new"_s) {
            m_form->findChild<QPushButton *>(u"btnNew"_s)->click();
            return giveUpChange() ? state() : u"failed the question was not answered"_s;
        }
        if (command == u"close"_s)
            return close();
        if (command == u"unlock"_s && words.size() == 2)
            return unlock(words[1]);
        if (command == u"ok"_s) {
            QMessageBox *box = OpenMessage(m_form);
            return box && Answer(box, u"确定"_s) ? state() : u"failed no message to answer"_s;
        }
        if (command == u"remark"_s)
            return m_form->findChild<QLineEdit *>(u"edtRemark"_s)->text();
        return u"failed unknown command"_s;
    }

private:
    QString open(const QString &library, const QByteArray &formClass, const QString &billNo)
    {
        m_form = NewForm(library, formClass.constData());
        if (!m_form)
            return u"failed no form "_s + QString::fromLatin1(formClass);
        auto *bills = m_form->findChild<QTableView *>(u"gridBills"_s);
        for (int r = 0; bills && r < bills->model()->rowCount(); ++r)
            if (bills->model()->index(r, 0).data().toString() == billNo) {
                bills->selectRow(r);
                return label(u"lblBillNo"_s) == billNo ? state() : u"failed not shown"_s;
            }
        return u"failed not listed"_s;
    }

    QString close()
    {
        QPointer<QWidget> form = m_form;
        auto *sub = qobject_cast<QMdiSubWindow *>(m_form->parentWidget());
        sub ? sub->close() : m_form->close();
        if (form && !giveUpChange())
            return u"failed the question was not answered"_s;
        return QTest::qWaitFor([&] { return !form || !form->isVisible(); }) ? u"closed"_s
                                                                             : u"failed still open"_s;
    }

    // A change not saved: the clerk answers 是 to giving it up.
    bool giveUpChange()
    {
        QPointer<QWidget> form = m_form;
        if (!QTest::qWaitFor([&] { return !form || form->findChild<QMessageBox *>(); }) || !form)
            return true;
        QMessageBox *box = OpenMessage(form);
        return box && Answer(box, u"是"_s);
    }

    QString unlock(const QString &billNo)
    {
        QPointer<QWidget> documents = m_form;
        m_form = NewForm(u"WmsBaseData.so"_s, "TUnLockFrm");
        const auto restore = qScopeGuard([&] {
            if (m_form)
                delete m_form->parentWidget();
            m_form = documents;
        });
        auto *locks = m_form ? m_form->findChild<QTableView *>(u"Grid"_s) : nullptr;
        if (!locks)
            return u"failed no 解锁 form"_s;
        for (int r = 0; r < locks->model()->rowCount(); ++r)
            if (locks->model()->index(r, 0).data().toString() == billNo) {
                locks->setCurrentIndex(locks->model()->index(r, 0));
                m_form->findChild<QPushButton *>(u"btnDelete"_s)->click();
                QMessageBox *box = OpenMessage(m_form);
                if (!box || !Answer(box, u"是"_s))
                    return u"failed the deletion was not confirmed"_s;
                m_form->findChild<QPushButton *>(u"btnSave"_s)->click();
                return u"unlocked"_s;
            }
        return u"failed no lock listed"_s;
    }

    QString state() const
    {
        const QAbstractItemModel *lines = m_form->findChild<QTableView *>(u"gridDetail"_s)->model();
        QString shown = u"lock=%1 save=%2 remark=%3 lines=%4"_s.arg(
            label(u"lblLock"_s),
            m_form->findChild<QPushButton *>(u"btnSave"_s)->isEnabled() ? u"1"_s : u"0"_s,
            m_form->findChild<QLineEdit *>(u"edtRemark"_s)->isReadOnly() ? u"ro"_s : u"rw"_s,
            lines->flags(lines->index(0, 1)).testFlag(Qt::ItemIsEditable) ? u"rw"_s : u"ro"_s);
        // A message the clerk has to answer.
        for (const QMessageBox *box : m_form->findChildren<QMessageBox *>())
            if (box->isVisible())
                shown += u" message="_s + box->text();
        return shown;
    }

    QString label(const QString &name) const { return m_form->findChild<QLabel *>(name)->text(); }

    TestMainForm m_main;
    TestServerLink *m_link; // owned by the application, as the shell's data module
    QPointer<QWidget> m_form;
};

} // namespace

int main(int argc, char **argv)
{
    TApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fputs("usage: document-clerk PORT OPID\n", stderr);
        return 2;
    }
    Clerk clerk(args[1].toInt(), args[2]);
    QByteArray input;
    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&commands, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            app.quit();
            return;
        }
        input.append(buffer, n);
        for (qsizetype end; (end = input.indexOf('\n')) >= 0;) {
            const QString line = QString::fromUtf8(input.left(end));
            input.remove(0, end + 1);
            const QString answer = clerk.run(line.split(u' ', Qt::SkipEmptyParts));
            std::fputs(answer.toUtf8().append('\n').constData(), stdout);
            std::fflush(stdout);
        }
    });
    return app.exec();
}

// wms-bench [--list] [NAME...]: runs the registered benchmarks (all, or those named) and
// prints their figures and targets. Exit code 1 when a benchmark could not run.
#include "bench/Bench.h"

#include <QCoreApplication>

#include <cstdio>

using namespace Qt::StringLiterals;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.value(0) == u"--child"_s) {
        const Bench::ChildFunction child = Bench::child(args.value(1));
        return child ? child(args.mid(2)) : 2;
    }
    const QList<Bench::Entry> all = Bench::benchmarks();
    if (args.value(0) == u"--list"_s) {
        for (const Bench::Entry &entry : all)
            Bench::print(entry.name);
        return 0;
    }
#ifdef NDEBUG
    Bench::print(u"wms-bench, release build"_s);
#else
    Bench::print(u"wms-bench, DEBUG build: the figures do not stand for the product"_s);
#endif
    int failures = 0;
    for (const Bench::Entry &entry : all) {
        if (!args.isEmpty() && !args.contains(entry.name))
            continue;
        Bench::print(u"== "_s + entry.name);
        try {
            entry.function();
        } catch (const std::exception &e) {
            Bench::print(u"  ERROR %1"_s.arg(QString::fromUtf8(e.what())));
            ++failures;
        }
    }
    Bench::print(Bench::allTargetsMet() ? u"all targets met"_s : u"some targets missed"_s);
    return failures ? 1 : 0;
}

// libFuzzer entry for the update server's offers file: any file answers each question with
// an offer or nothing, or raises the project's own error; never a fault.
#include "peers/appserver/service/UpdateOffers.h"
#include "platform/Errors.h"

#include "FuzzFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

using namespace Qt::StringLiterals;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = inputAsFile(data, size, u"offers.ini"_s);

    const UpdateOffers offers(path, {});
    for (const auto &[customer, kind] : {std::pair{u"C001"_s, u"WMS"_s}, {u"*"_s, u"*"_s},
                                         {u"客户甲"_s, u"仓储"_s}, {QString(), QString()}}) {
        try {
            const UpdateOffer offer = offers.find(customer, kind);
            if (offer.version.isEmpty() && !offer.folder.isEmpty())
                std::abort(); // a folder without a version is never offered
        } catch (const Exception &) {
        }
    }
    return 0;
}

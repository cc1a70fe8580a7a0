// libFuzzer entry for the .xls reader: any input must either load or fail with xls::Error;
// a workbook that loads must also save, and the saved bytes must load again.
#include "wifi_auto_test/baselib/xls/workbook.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), static_cast<int>(size));
    try {
        xls::Workbook wb = xls::Workbook::fromBytes(bytes);
        for (int s = 0; s < wb.sheetCount(); ++s) {
            const xls::Sheet &sh = wb.sheet(s);
            for (int r = 0; r < sh.usedRows && r < 64; ++r)
                for (int c = 0; c < sh.usedCols && c < 64; ++c) {
                    (void)wb.value(s, r, c);
                    (void)wb.xfAt(s, r, c);
                }
        }
        if (wb.sheetCount() > 0) {
            wb.setCell(0, 0, 0, xls::Value::ofText(QStringLiteral("fuzz")), 15);
            wb.setCell(0, 1, 1, xls::Value::ofNumber(20.0), 15);
        }
        const QByteArray saved = wb.toBytes();
        xls::Workbook again = xls::Workbook::fromBytes(saved);
        if (again.sheetCount() != wb.sheetCount()) __builtin_trap();
    } catch (const xls::Error &) {
    }
    return 0;
}

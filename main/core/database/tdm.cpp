#include "core/database/tdm.h"

#include "core/database/schema.h"
#include "core/settings/globals.h"
#include "core/settings/parasettings.h"
#include "tl/platform/desktop.h"
#include "tl/platform/messages.h"

#include <QDir>

#include <stdexcept>

namespace tl::core {

using db::tableDef;
namespace table = db::table;

namespace {

TDM *g_dm = nullptr;

const QString kDatabaseFileName = QStringLiteral("spo2Info.abs");

} // namespace

TDM::TDM(AppGlobals &g, platform::IMessages &messages, const platform::IScreen &screen)
    : tblPatient(absDB_main, tableDef(table::Patient)),
      tblEventInfo(absDB_main, tableDef(table::EventInfo)),
      tblCureInfo(absDB_main, tableDef(table::CureInfo)),
      tbl_main3(absDB_main, tableDef(table::DataInfo)),
      Qry_Pati(absDB_main),
      Query1(absDB_main),
      Qry_tmp1(absDB_main),
      Qry_tmp2(absDB_main),
      Qry_tmp(absDB_main),
      tblInfoAll(absDB_main, tableDef(table::InfoAll)),
      tblCureInfoTmp(absDB_main, tableDef(table::CureInfoTmp)),
      tblSpo2Dot(absDB_main, tableDef(table::Spo2Dot)),
      tblSpo2DotTmp(absDB_main, tableDef(table::Spo2DotTmp)),
      tblTempDot(absDB_main, tableDef(table::TempDot)),
      tblTempDotTmp(absDB_main, tableDef(table::TempDotTmp)),
      tblDownloadTmp(absDB_main, tableDef(table::DownloadTmp)),
      tblBT(absDB_main, tableDef(table::BT)),
      tblLsBT(absDB_main, tableDef(table::LsBT)),
      tblSnuffle(absDB_main, tableDef(table::Snuffle)),
      tblSnuffleTmp(absDB_main, tableDef(table::SnuffleTmp)),
      tblRestoreTmp(absDB_main, tableDef(table::RestoreTmp)),
      tblSnuEvent(absDB_main, tableDef(table::SnuEvent)),
      tblSnoreEv(absDB_main, tableDef(table::SnoreEv)),
      tblCom(absDB_main, tableDef(table::Com)),
      tblConnInfo(absDB_main, tableDef(table::ConnInfo)),
      m_g(g),
      m_messages(messages),
      m_screen(screen)
{
}

TDM::~TDM()
{
    if (g_dm == this)
        g_dm = nullptr;
    close();
}

TDM::Result TDM::DataModuleCreate()
{
    const Result result = OpenOrCreateDatabase();
    ReadParaSettings(m_g);
    return result;
}

TDM::Result TDM::OpenOrCreateDatabase()
{
    const Result result = openDatabase();
    if (result != Result::Ready) {
        // An existing file that cannot be opened is reported too (and never
        // touched), so the program does not vanish without a word.
        m_messages.information(m_g.texts.creDatabase, m_g.MainTitle);
        if (result == Result::CannotOpen)
            return result;
    }
    if (!screenLargeEnough(m_screen.size()))
        m_messages.information(m_g.texts.displayRes, m_g.MainTitle);
    return result;
}

TDM::Result TDM::openDatabase()
{
    close();
    m_lastError.clear();
    const QString dataDir = m_g.paths.dataDir;
    if (!QDir().mkpath(dataDir)) {
        m_lastError = QStringLiteral("cannot create ") + dataDir;
        return Result::CannotCreate;
    }
    switch (absDB_main.open(fileName())) {
    case db::Database::OpenResult::Opened:
        break;
    case db::Database::OpenResult::Busy:
    case db::Database::OpenResult::NotDatabase:
        m_lastError = absDB_main.lastError();
        return Result::CannotOpen;
    case db::Database::OpenResult::Failed:
        m_lastError = absDB_main.lastError();
        return Result::CannotCreate;
    }
    QString error;
    switch (db::bringUpSchema(absDB_main, bringUpHooks, &error)) {
    case db::BringUpResult::Created:
    case db::BringUpResult::Current:
    case db::BringUpResult::Upgraded:
        break;
    case db::BringUpResult::NewerRefused:
        m_lastError = error;
        close();
        return Result::CannotOpen;
    case db::BringUpResult::Failed:
        m_lastError = error;
        close();
        return Result::CannotCreate;
    }
    try {
        resetIndexes();
        Qry_Pati.open(QStringLiteral("select * from patient_table"));
    } catch (const std::exception &e) {
        m_lastError = QString::fromStdString(e.what());
        close();
        return Result::CannotCreate;
    }
    return Result::Ready;
}

void TDM::close()
{
    absDB_main.close();
}

QString TDM::fileName() const
{
    return m_g.paths.dataDir + QLatin1Char('/') + kDatabaseFileName;
}

void TDM::resetIndexes()
{
    for (db::DbTable *t : {&tblPatient, &tblEventInfo, &tblCureInfo, &tbl_main3, &tblInfoAll, &tblCureInfoTmp,
                           &tblSpo2Dot, &tblSpo2DotTmp, &tblTempDot, &tblTempDotTmp, &tblDownloadTmp, &tblBT, &tblLsBT,
                           &tblSnuffle, &tblSnuffleTmp, &tblRestoreTmp, &tblSnuEvent, &tblSnoreEv, &tblCom,
                           &tblConnInfo}) {
        t->close();
        t->setIndexName(t->def().currentIndex);
    }
}

TDM &DM()
{
    if (!g_dm)
        throw std::logic_error("the data module does not exist yet");
    return *g_dm;
}

void setDM(TDM *dm)
{
    g_dm = dm;
}

} // namespace tl::core

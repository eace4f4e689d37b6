/*
 * Checks how TDmdConexao turns OrvaneAdministrativoServer.ini into settings and database
 * connection parameters. Constructing it on a folder reads the file there, writes missing keys
 * with their defaults and publishes the parameter lines that TOrvSrvDbaDatabaseDefault::GetParams
 * returns. The tests therefore write the INI text first, construct the module, and then look at
 * the file, at GetCfg or at the lines. The published lines are static state, replaced by the next
 * construction. ParseIniInteger is checked on its own.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "dmd_conexao.h"
#include "ini_file.h"
#include "srv_dba_database_default.h"
#include "test_database.h"

namespace orv {
namespace {

// Google Test builds a new fixture for each test, so each one starts with its own folder and no
// INI file. Reading and writing are binary, which lets the tests compare CRLF line ends byte for
// byte.
class DmdConexaoTest : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::string iniPath() const { return dir.file("OrvaneAdministrativoServer.ini"); }
  void writeIni(const std::string& text) const { std::ofstream(iniPath(), std::ios::binary) << text; }
  std::string readIni() const {
    std::ifstream in(iniPath(), std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
};

// The whole text is compared, so the order of sections and keys and the CRLF ends are all fixed by
// this test. Changing a default or adding a key in the module means changing this text too.
TEST_F(DmdConexaoTest, MissingFileIsCreatedWithEveryDefault) {
  TDmdConexao m(dir.path());
  EXPECT_EQ(readIni(),
            "[Banco_Dados]\r\nServidor=127.0.0.1\r\nArquivo=\r\nPorta=300\r\n"
            "[uMovMe]\r\nHabilitar=0\r\nImportarTodos=0\r\nContasReceber=0\r\n"
            "[HttpJson]\r\nPorta=8099\r\nIdUsuario=0\r\n"
            "[Email]\r\nPedidoVenda=0\r\n"
            "[Magento]\r\nHabilitar=0\r\nLogFile=\r\nEstoque=1\r\n"
            "[OrvaneADM]\r\nFilialPadrao=1\r\nAplicacao=orvadm\r\nRegistraLog=0\r\n");
  // the file is where [Banco_Dados] Senha goes: the service's user's alone
  EXPECT_EQ(std::filesystem::status(iniPath()).permissions(),
            std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  const auto cfg = m.GetCfg();
  EXPECT_EQ(cfg.BancoDados.Porta, 300);
  EXPECT_EQ(cfg.HttpJson.Porta, 8099);
  EXPECT_TRUE(cfg.Magento.Estoque);
  EXPECT_EQ(cfg.OrvaneADM.FilialPadrao, 1);
  EXPECT_EQ(cfg.OrvaneADM.Aplicacao, "orvadm");
  // The lines keep a fixed order, and later tests index them by position. The database line is
  // server/port:file, so an empty Arquivo leaves nothing after the colon.
  const auto params = TOrvSrvDbaDatabaseDefault::GetParams();
  ASSERT_TRUE(params);
  ASSERT_EQ(params->size(), 5u);
  EXPECT_EQ((*params)[0], "Database=127.0.0.1/300:");
  EXPECT_EQ((*params)[1], "User_Name=SYSDBA");
  EXPECT_EQ((*params)[2], "Password=plumbrake");
  EXPECT_EQ((*params)[3], "CharacterSet=WIN1252");
  EXPECT_EQ((*params)[4], "SQLDialect=1");
}

// Missing keys are filled in section by section, but [Banco_Dados] gets its defaults only when the
// file itself is new. A Porta missing from an existing file is neither written nor taken as the
// 300 of a new file.
TEST_F(DmdConexaoTest, ExistingFileGetsMissingKeysButNotDatabaseKeys) {
  writeIni("[Banco_Dados]\r\nServidor=db.local\r\nArquivo=/dados/ERP.FDB\r\n");
  TDmdConexao m(dir.path());
  EXPECT_EQ(readIni(),
            "[Banco_Dados]\r\nServidor=db.local\r\nArquivo=/dados/ERP.FDB\r\n"
            "[uMovMe]\r\nHabilitar=0\r\nImportarTodos=0\r\nContasReceber=0\r\n"
            "[HttpJson]\r\nPorta=8099\r\nIdUsuario=0\r\n"
            "[Email]\r\nPedidoVenda=0\r\n"
            "[Magento]\r\nHabilitar=0\r\nLogFile=\r\nEstoque=1\r\n"
            "[OrvaneADM]\r\nFilialPadrao=1\r\nAplicacao=orvadm\r\nRegistraLog=0\r\n");
  // no Porta under [Banco_Dados]: port 0
  EXPECT_EQ(m.ParametrosConexao()[0], "Database=db.local/0:/dados/ERP.FDB");
}

// The rules differ by key. A flag is on for 1 with or without blanks around it, but not for "01",
// "true" or "S". Numbers may be hex, so $1F is 16 + 15 = 31 and 0x10 is 16. Aplicacao keeps its
// blanks. Lines before the first section and lines starting with a semicolon are passed over.
TEST_F(DmdConexaoTest, ValuesReadByTheirRules) {
  writeIni(
      "garbage before any section\n"
      "[uMovMe]\nHabilitar=1 \nImportarTodos=01\nContasReceber=true\n"
      "[HttpJson]\nPorta=abc\nIdUsuario=$1F\n"
      "; a comment\n"
      "[Email]\nPedidoVenda= 1\n"
      "[OrvaneADM]\nFilialPadrao=0x10\nAplicacao= minha app \nRegistraLog=5\n"
      "[Magento]\nHabilitar=S\nEstoque=0\nLogFile=\n");
  const auto cfg = TDmdConexao(dir.path()).GetCfg();
  EXPECT_TRUE(cfg.uMovMe.Habilitar);
  EXPECT_FALSE(cfg.uMovMe.ImportarTodos);
  EXPECT_FALSE(cfg.uMovMe.ContasReceber);
  // The default 8099 is for a missing key only; a key that is present but unreadable gives 0.
  EXPECT_EQ(cfg.HttpJson.Porta, 0);
  // The key IdUsuario fills the field named Usuario.
  EXPECT_EQ(cfg.HttpJson.Usuario, 31);
  EXPECT_TRUE(cfg.Email.PedidoVenda);
  EXPECT_EQ(cfg.OrvaneADM.FilialPadrao, 16);
  EXPECT_EQ(cfg.OrvaneADM.Aplicacao, " minha app ");
  EXPECT_TRUE(cfg.OrvaneADM.RegistraLog);
  EXPECT_FALSE(cfg.Magento.Habilitar);
  EXPECT_FALSE(cfg.Magento.Estoque);
  EXPECT_EQ(cfg.Magento.LogFile, "");
  // nothing was missing, so the file (garbage and comments included) stands as it was
  EXPECT_NE(readIni().find("garbage before any section"), std::string::npos);
}

// RegistraLog is on for any nonzero integer, so 5 and -1 both count while text does not.
// FilialPadrao falls back to 1 when the value is text, empty or beyond 32 bits, as 99999999999 is.
TEST_F(DmdConexaoTest, RegistraLogAndFilialPadraoFallbacks) {
  const struct { const char* registra; bool expected; const char* filial; int filialExpected; } cases[] = {
      {"5", true, "7", 7}, {"0", false, "x", 1}, {"texto", false, "", 1}, {"-1", true, "99999999999", 1}};
  for (const auto& c : cases) {
    writeIni(std::string("[OrvaneADM]\nRegistraLog=") + c.registra + "\nFilialPadrao=" + c.filial + "\n");
    const auto cfg = TDmdConexao(dir.path()).GetCfg();
    EXPECT_EQ(cfg.OrvaneADM.RegistraLog, c.expected) << c.registra;
    EXPECT_EQ(cfg.OrvaneADM.FilialPadrao, c.filialExpected) << c.filial;
  }
}

// LogFile names a folder, not a file: constructing the module creates it, here with the missing
// parents a and a/b.
TEST_F(DmdConexaoTest, MagentoLogFolderIsCreatedWithItsParents) {
  const std::string nested = dir.file("a/b/c");
  writeIni("[Magento]\nLogFile=" + nested + "\n");
  TDmdConexao m(dir.path());
  EXPECT_TRUE(std::filesystem::is_directory(nested));
}

// Without a server the database line is the bare path, so the Porta in the file plays no part.
// Usuario and Senha replace the built-in login in the second and third lines.
TEST_F(DmdConexaoTest, EmptyServerMeansTheEmbeddedEngineAndLoginIsASetting) {
  writeIni("[Banco_Dados]\nServidor=\nArquivo=/dados/ERP.FDB\nPorta=3050\nUsuario=ORV\nSenha=outra\n");
  TDmdConexao m(dir.path());
  const auto lines = m.ParametrosConexao();
  EXPECT_EQ(lines[0], "Database=/dados/ERP.FDB");
  EXPECT_EQ(lines[1], "User_Name=ORV");
  EXPECT_EQ(lines[2], "Password=outra");
  // the login keys are never written by the program, not even into a new file
  std::filesystem::remove(iniPath());
  TDmdConexao created(dir.path());
  EXPECT_EQ(readIni().find("\nSenha="), std::string::npos);
  EXPECT_EQ(readIni().find("\nUsuario="), std::string::npos);
}

// The two leading blanks and the trailing one belong to the password. The INI reader, the
// parameter lines and fromLines must all leave them alone, or the login would use a different
// password.
TEST_F(DmdConexaoTest, APasswordWithBlanksReachesTheConnectionAsWritten) {
  writeIni("[Banco_Dados]\r\nServidor=\r\nArquivo=/dados/ERP.FDB\r\nSenha=  duas palavras \r\n");
  TDmdConexao m(dir.path());
  const auto params = TOrvSrvDbaDatabaseDefault::GetParams();
  ASSERT_TRUE(params);
  EXPECT_EQ(fb::ConnectionParams::fromLines(*params).password, "  duas palavras ");
}

// Each limit present in the file adds one line after the five basic ones, so three limits make
// eight. Presence decides, not the value: TempoConexaoOciosa=0 still gives PoolIdleTimeout=0.
TEST_F(DmdConexaoTest, ConnectionLimitsGoToTheParametersOnlyWhenTheFileSetsThem) {
  writeIni("[Banco_Dados]\nServidor=\nArquivo=/dados/ERP.FDB\n");
  EXPECT_EQ(TDmdConexao(dir.path()).ParametrosConexao().size(), 5u);
  writeIni("[Banco_Dados]\nServidor=\nArquivo=/dados/ERP.FDB\nTempoLimiteComando=30\nTempoConexaoOciosa=0\n"
           "MaxConexoesOciosas=4\n");
  const auto lines = TDmdConexao(dir.path()).ParametrosConexao();
  ASSERT_EQ(lines.size(), 8u);
  EXPECT_EQ(lines[5], "StatementTimeout=30");
  EXPECT_EQ(lines[6], "PoolIdleTimeout=0");
  EXPECT_EQ(lines[7], "PoolMaxIdle=4");
  // like the login, never written by the program
  std::filesystem::remove(iniPath());
  TDmdConexao created(dir.path());
  EXPECT_EQ(readIni().find("TempoLimiteComando"), std::string::npos);
}

TEST_F(DmdConexaoTest, UnwritableFileRaisesAnErrorNamingIt) {
  const std::string missingFolder = dir.file("nao/existe");
  try {
    TDmdConexao m(missingFolder);
    // FAIL records the failure and returns from the test, so the handler below sees only what the
    // constructor throws.
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find(missingFolder + "/OrvaneAdministrativoServer.ini"), std::string::npos)
        << e.what();
  }
}

// Text that is not a whole 32-bit integer gives nullopt, which leaves the fallback to the caller.
// Blanks around the number are allowed. The sign goes before the hex prefix, so "-$10" is -16 but
// "$-5" is refused, and a prefix without digits is no number.
TEST(IniInteger, DecimalAndHex) {
  const struct { const char* text; std::optional<int> value; } cases[] = {
      {"42", 42}, {" 42 ", 42}, {"-7", -7}, {"0x1A", 26}, {"$ff", 255}, {"12a", std::nullopt},
      {"", std::nullopt}, {"0x", std::nullopt}, {"2147483648", std::nullopt},
      {"--5", std::nullopt}, {"$-5", std::nullopt}, {"0x-1", std::nullopt}, {"-$10", -16}};
  for (const auto& c : cases) EXPECT_EQ(ParseIniInteger(c.text), c.value) << c.text;
}

// The wait for a held row is ConfigDB/OrvMainDB.cfg's LockTimeout on the
// table layer's connections too, which the INI file's [Banco_Dados] builds.
TEST_F(DmdConexaoTest, TheTableLayerWaitsForAHeldRowAsTheMainDatabaseFileSays) {
  writeIni("[Banco_Dados]\nServidor=\nArquivo=/dados/ERP.FDB\n");
  std::filesystem::create_directories(dir.file("ConfigDB"));
  // The name is matched without regard to case and blanks around the equals sign are ignored. A
  // wait above 3600 seconds is cut to 3600, and a missing or unreadable one becomes 10.
  const struct {
    const char* file;
    int seconds;
  } cases[] = {{"Database=/dados/ERP.FDB\nLockTimeout=3\r\n", 3},
               {"Database=/dados/ERP.FDB\nlocktimeout = 100000\n", 3600},
               {"Database=/dados/ERP.FDB\nLockTimeout=abc\n", 10},
               {"Database=/dados/ERP.FDB\n", 10}};
  for (const auto& c : cases) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // module is constructed.
    std::ofstream(dir.file("ConfigDB/OrvMainDB.cfg"), std::ios::binary) << c.file;
    TDmdConexao m(dir.path());
    const auto params = TOrvSrvDbaDatabaseDefault::GetParams();
    ASSERT_TRUE(params);
    EXPECT_EQ(fb::ConnectionParams::fromLines(*params).lockTimeoutSeconds, c.seconds) << c.file;
  }
}

}  // namespace
}  // namespace orv

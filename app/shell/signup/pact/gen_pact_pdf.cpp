// Writes the two documents of the sign-up page into the given folder:
// "用户注册协议.pdf" (the user agreement) and "法律声明及隐私权政策.pdf" (the
// legal notice and privacy statement).
#include <QDir>
#include <QFont>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>
#include <QTextOption>

#include <cstdio>

namespace {

// Lays the paragraphs out from top to bottom, measuring each one first and moving it whole to a
// new page when it would cross the bottom edge. Returns false when the painter cannot begin on the
// file or cannot finish it.
bool WriteDocument(const QString& fileName, const QString& title, const QStringList& paragraphs)
{
    QPdfWriter writer(fileName);
    writer.setPageSize(QPageSize(QPageSize::A4));
    // At 72 dots per inch one device pixel is one point, so the 40, 60 and 12 below are points.
    writer.setResolution(72);
    writer.setTitle(title);
    writer.setCreator(QStringLiteral("Qirun云医疗"));
    QPainter p;
    if (!p.begin(&writer))
        return false;
    const QRect page = writer.pageLayout().paintRectPixels(writer.resolution());
    QFont titleFont(QStringLiteral("Noto Sans CJK SC"), 18, QFont::Bold);
    QFont bodyFont(QStringLiteral("Noto Sans CJK SC"), 11);
    QTextOption wrap;
    // Chinese text has few spaces to break at, so a line may also break inside a run of
    // characters.
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);

    int y = page.top();
    p.setFont(titleFont);
    const QRect titleRect(page.left(), y, page.width(), 40);
    p.drawText(titleRect, Qt::AlignHCenter | Qt::AlignVCenter, title);
    y += 60;
    p.setFont(bodyFont);
    for (const QString& para : paragraphs) {
        // Only the height of this result is used; the 10000 leaves room for a long paragraph.
        // Measuring uses the painter's current font, so the body font must be set before the loop.
        const QRectF bounds = p.boundingRect(QRectF(page.left(), 0, page.width(), 10000), para, wrap);
        if (y + bounds.height() > page.bottom()) {
            writer.newPage();
            y = page.top();
        }
        p.drawText(QRectF(page.left(), y, page.width(), bounds.height()), para, wrap);
        // The fraction is dropped before the gap is added: a height of 45.6 moves y by 57.
        y += int(bounds.height()) + 12;
    }
    return p.end();
}

} // namespace

int main(int argc, char** argv)
{
    // Qt's fonts and text layout need a QGuiApplication, so it has to exist before anything is
    // drawn.
    QGuiApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: gen_pact_pdf <folder>\n");
        return 2;
    }
    const QDir dir(QString::fromLocal8Bit(argv[1]));

    const QStringList agreement = {
        QStringLiteral("欢迎使用Qirun云医疗诊所管理系统（以下简称“本系统”）。本协议是您与本系统运营方之间就注册和使用本系统账号所订立的协议。请您在注册前仔细阅读本协议，点击“提交注册”即表示您已阅读并同意本协议的全部内容。"),
        QStringLiteral("一、账号注册。您应以本人真实有效的手机号码注册账号，账号由英文字母和数字组成。注册时须通过短信验证码确认手机号码。一个手机号码只能注册一个账号。"),
        QStringLiteral("二、账号安全。您应妥善保管账号和密码，不得将账号转让、出借给他人使用。因您保管不善造成的损失由您自行承担。发现账号被他人使用时，请立即通过密码重置功能修改密码并通知我们。"),
        QStringLiteral("三、使用规范。本系统供依法执业的医疗机构及其工作人员登记患者、书写病历、开具处方、收费和发药使用。您应遵守医疗卫生相关法律法规，如实录入诊疗信息，不得利用本系统从事违法活动。"),
        QStringLiteral("四、数据与服务。诊所的业务数据保存在本机构的数据库中，并按您的设置与云平台同步。我们将尽力保障服务的连续和稳定，但因网络故障、设备维护等原因造成的服务中断，我们将及时修复。"),
        QStringLiteral("五、协议变更。我们可能根据法律法规或业务需要修改本协议，修改后的协议将在系统中公布。您继续使用本系统即视为接受修改后的协议。"),
    };
    const QStringList privacy = {
        QStringLiteral("Qirun云医疗诊所管理系统重视您和患者的个人信息保护。本声明说明我们在您使用本系统时如何收集、使用、存储和保护个人信息。"),
        QStringLiteral("一、收集的信息。注册和登录时，我们收集您的账号、手机号码、电子邮箱和密码摘要；密码不以明文保存。在诊疗过程中，由您录入的患者身份信息、病历和处方信息保存在诊所的数据库中。"),
        QStringLiteral("二、信息的使用。我们仅为提供账号登录、密码找回、数据同步、在线问诊和处方流转等服务而使用上述信息，不会将其用于与服务无关的用途。"),
        QStringLiteral("三、信息的共享。除法律法规要求或经您同意外，我们不会向第三方提供您或患者的个人信息。"),
        QStringLiteral("四、信息的保护。我们采用传输加密、访问控制和操作日志等措施保护信息安全。验证码、令牌和密码不会写入日志。"),
        QStringLiteral("五、您的权利。您可以在系统中查询、更正您的账号信息，也可以通过密码重置功能修改密码。如对本声明有疑问，请联系本机构的系统管理员。"),
    };
    // The file names must match those in TfrmRegPact::PactFile. The && stops at the first failure,
    // so the second document is not attempted then. Exit code 1 covers either failure, 2 a missing
    // argument.
    const bool ok = WriteDocument(dir.filePath(QStringLiteral("用户注册协议.pdf")), QStringLiteral("Qirun用户协议"), agreement)
                 && WriteDocument(dir.filePath(QStringLiteral("法律声明及隐私权政策.pdf")),
                                  QStringLiteral("法律声明及隐私权政策"), privacy);
    return ok ? 0 : 1;
}

#include "serial/Termios2.h"

#include <asm/termbits.h>
#include <cerrno>
#include <sys/ioctl.h>

namespace tarvessa {

// Data bits are 5 to 8; anything else goes out as 8.
uint32_t CharacterSizeFlag(uint8_t dataBits) {
    switch (dataBits) {
    case 5:
        return CS5;
    case 6:
        return CS6;
    case 7:
        return CS7;
    default:
        return CS8;
    }
}

uint8_t DataBitsOf(uint32_t cflag) {
    switch (cflag & CSIZE) {
    case CS5:
        return 5;
    case CS6:
        return 6;
    case CS7:
        return 7;
    default:
        return 8;
    }
}

uint32_t ParityFlags(TParity parity) {
    switch (parity) {
    case TParity::None:
        return 0;
    case TParity::Odd:
        return PARENB | PARODD;
    case TParity::Even:
        return PARENB;
    case TParity::Mark: // sticky parity, always 1
        return PARENB | CMSPAR | PARODD;
    case TParity::Space: // sticky parity, always 0
        return PARENB | CMSPAR;
    }
    return 0; // not a parity the block can hold: none
}

TParity ParityOf(uint32_t cflag) {
    if (!(cflag & PARENB))
        return TParity::None;
    if (cflag & CMSPAR)
        return (cflag & PARODD) ? TParity::Mark : TParity::Space;
    return (cflag & PARODD) ? TParity::Odd : TParity::Even;
}

// One and a half stop bits exist only with 5 data bits, where a UART gives
// them for CSTOPB; elsewhere CSTOPB means two.
uint32_t StopBitsFlag(TStopBits stopBits) {
    switch (stopBits) {
    case TStopBits::_1:
        return 0;
    case TStopBits::_1_5:
    case TStopBits::_2:
        return CSTOPB;
    }
    return CSTOPB; // not a value the block can hold: more than one
}

int ApplyDcbToTty(int fd, const DeviceControlBlock& dcb) {
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0)
        return errno;

    // Raw mode: no input or output processing, no echo, no signals.
    t.c_iflag &= ~(IGNBRK | BRKINT | IGNPAR | PARMRK | INPCK | ISTRIP | INLCR | IGNCR | ICRNL |
                   IUCLC | IXON | IXANY | IXOFF | IMAXBEL);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ECHOE | ECHOK | ICANON | ISIG | IEXTEN);
    t.c_cflag &= ~(CBAUD | CIBAUD | CSIZE | CSTOPB | PARENB | PARODD | CMSPAR | CRTSCTS);
    t.c_cflag |= CLOCAL | CREAD;

    // Any rate: BOTHER for both directions with the numeric speed.
    t.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t.c_ispeed = dcb.BaudRate;
    t.c_ospeed = dcb.BaudRate;

    t.c_cflag |= CharacterSizeFlag(dcb.ByteSize);
    t.c_cflag |= ParityFlags(static_cast<TParity>(dcb.Parity));
    if (dcb.Flags & DcbFlag::fParity)
        t.c_iflag |= INPCK;
    // A byte received with an error reads as 0 without marking; any other
    // replacement needs the in-band marks, which the reader undoes.
    if (dcb.ErrorChar != 0)
        t.c_iflag |= PARMRK;

    t.c_cflag |= StopBitsFlag(static_cast<TStopBits>(dcb.StopBits));

    const uint32_t rts = (dcb.Flags & DcbFlag::fRtsControlMask) >> DcbFlag::fRtsControlShift;
    if ((dcb.Flags & DcbFlag::fOutxCtsFlow) || rts == DcbControl::RTS_CONTROL_HANDSHAKE)
        t.c_cflag |= CRTSCTS;
    if (dcb.Flags & DcbFlag::fOutX)
        t.c_iflag |= IXON;
    if (dcb.Flags & DcbFlag::fInX)
        t.c_iflag |= IXOFF;
    t.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
    t.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);

    // The reader keeps its own time-outs; the tty only hands out what it has.
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;

    if (ioctl(fd, TCSETS2, &t) != 0)
        return errno;
    return 0;
}

bool ReadDcbFromTty(int fd, DeviceControlBlock& dcb) {
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0)
        return false;
    dcb.BaudRate = t.c_ospeed;
    dcb.ByteSize = DataBitsOf(t.c_cflag);
    dcb.Parity = static_cast<uint8_t>(ParityOf(t.c_cflag));
    dcb.StopBits = static_cast<uint8_t>((t.c_cflag & CSTOPB) ? TStopBits::_2 : TStopBits::_1);
    dcb.XonChar = static_cast<char>(t.c_cc[VSTART]);
    dcb.XoffChar = static_cast<char>(t.c_cc[VSTOP]);
    dcb.EofChar = static_cast<char>(t.c_cc[VEOF]);
    return true;
}

bool ReadTtyLine(int fd, TtyLineView& v) {
    struct termios2 t {};
    if (ioctl(fd, TCGETS2, &t) != 0)
        return false;
    v.inputSpeed = t.c_ispeed;
    v.outputSpeed = t.c_ospeed;
    v.dataBits = DataBitsOf(t.c_cflag);
    v.parityEnable = t.c_cflag & PARENB;
    v.parityOdd = t.c_cflag & PARODD;
    v.markSpace = t.c_cflag & CMSPAR;
    v.inputCheck = t.c_iflag & INPCK;
    v.twoStopBits = t.c_cflag & CSTOPB;
    v.rtsCts = t.c_cflag & CRTSCTS;
    v.ixon = t.c_iflag & IXON;
    v.ixoff = t.c_iflag & IXOFF;
    v.markErrors = t.c_iflag & PARMRK;
    v.canonical = t.c_lflag & ICANON;
    v.echo = t.c_lflag & ECHO;
    v.postProcess = t.c_oflag & OPOST;
    v.local = t.c_cflag & CLOCAL;
    v.receiverOn = t.c_cflag & CREAD;
    v.startChar = static_cast<char>(t.c_cc[VSTART]);
    v.stopChar = static_cast<char>(t.c_cc[VSTOP]);
    v.vmin = t.c_cc[VMIN];
    v.vtime = t.c_cc[VTIME];
    return true;
}

} // namespace tarvessa

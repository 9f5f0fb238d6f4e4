/*
 * Turns the component's LineSettings into the device-control block, and moves between a
 * flow-control choice and the settings fields that carry it. BuildDeviceControlBlock copies the
 * block read from the device, overwrites the fields the settings own, and packs the switches and
 * the two-bit DTR and RTS values into Flags. ApplyFlowControl writes exactly the fields
 * FlowControlOf reads, so applying a choice and reading it back gives the same choice.
 */
#include "serial/LineConfig.h"

namespace tarvessa {

namespace {

// The enumerations are not in the order of the two-bit DCB values.
uint32_t DtrValue(TDtrControl c) {
    switch (c) {
    case TDtrControl::DtrEnable:
        return DcbControl::DTR_CONTROL_ENABLE;
    case TDtrControl::DtrDisable:
        return DcbControl::DTR_CONTROL_DISABLE;
    case TDtrControl::DtrHandshake:
        return DcbControl::DTR_CONTROL_HANDSHAKE;
    }
    // Reached only for a value outside the enumerators; it falls back to the disabled level.
    return DcbControl::DTR_CONTROL_DISABLE;
}

uint32_t RtsValue(TRtsControl c) {
    switch (c) {
    case TRtsControl::RtsEnable:
        return DcbControl::RTS_CONTROL_ENABLE;
    case TRtsControl::RtsDisable:
        return DcbControl::RTS_CONTROL_DISABLE;
    case TRtsControl::RtsHandshake:
        return DcbControl::RTS_CONTROL_HANDSHAKE;
    case TRtsControl::RtsTransmissionAvailable:
        return DcbControl::RTS_CONTROL_TOGGLE;
    }
    return DcbControl::RTS_CONTROL_DISABLE;
}

} // namespace

DeviceControlBlock BuildDeviceControlBlock(const DeviceControlBlock& fromDevice,
                                           const LineSettings& s) {
    DeviceControlBlock dcb = fromDevice; // length, reserved words, EofChar, EvtChar stay
    dcb.BaudRate = s.BaudRate;

    // Rebuilt from nothing: abort-on-error and the reserved bits are always clear.
    uint32_t f = DcbFlag::fBinary;
    if (s.ParityCheck)
        f |= DcbFlag::fParity;
    if (s.Outx_CtsFlow)
        f |= DcbFlag::fOutxCtsFlow;
    if (s.Outx_DsrFlow)
        f |= DcbFlag::fOutxDsrFlow;
    // DtrEnable gives 1 << 4 = 0x10, which lies inside fDtrControlMask (0x30).
    f |= DtrValue(s.DtrControl) << DcbFlag::fDtrControlShift;
    if (s.DsrSensitivity)
        f |= DcbFlag::fDsrSensitivity;
    if (s.TxContinueOnXoff)
        f |= DcbFlag::fTXContinueOnXoff;
    if (s.Outx_XonXoffFlow)
        f |= DcbFlag::fOutX;
    if (s.Inx_XonXoffFlow)
        f |= DcbFlag::fInX;
    if (s.ReplaceWhenParityError)
        f |= DcbFlag::fErrorChar;
    if (s.IgnoreNullChar)
        f |= DcbFlag::fNull;
    // RtsTransmissionAvailable gives 3 << 12 = 0x3000, which fills all of fRtsControlMask.
    f |= RtsValue(s.RtsControl) << DcbFlag::fRtsControlShift;
    dcb.Flags = f;

    dcb.XonLim = s.XonLimit;
    dcb.XoffLim = s.XoffLimit;
    // Ordinals 0 to 3 become 5 to 8 data bits: TByteSize::_8, ordinal 3, gives 8.
    dcb.ByteSize = static_cast<uint8_t>(static_cast<uint8_t>(s.ByteSize) + 5);
    // The parity and stop-bit ordinals already match the block's numbering, so they pass through
    // unchanged.
    dcb.Parity = static_cast<uint8_t>(s.Parity);
    dcb.StopBits = static_cast<uint8_t>(s.StopBits);
    dcb.XonChar = s.XonChar;
    dcb.XoffChar = s.XoffChar;
    dcb.ErrorChar = s.ReplacedChar;
    return dcb;
}

FlowControl FlowControlOf(const LineSettings& s) {
    // CTS flow without the RTS handshake is not RTS/CTS and falls through.
    if (s.Outx_CtsFlow && s.RtsControl == TRtsControl::RtsHandshake)
        return FlowControl::RtsCts;
    if (s.Outx_XonXoffFlow && s.Inx_XonXoffFlow)
        return FlowControl::XonXoff;
    return FlowControl::None;
}

void ApplyFlowControl(LineSettings& s, FlowControl flow) {
    const bool rtsCts = flow == FlowControl::RtsCts;
    s.Outx_CtsFlow = rtsCts;
    // RtsDisable and RtsTransmissionAvailable stay as they are; only the handshake is turned back
    // to enable.
    if (rtsCts)
        s.RtsControl = TRtsControl::RtsHandshake;
    else if (s.RtsControl == TRtsControl::RtsHandshake)
        s.RtsControl = TRtsControl::RtsEnable;
    s.Outx_XonXoffFlow = s.Inx_XonXoffFlow = flow == FlowControl::XonXoff;
}

} // namespace tarvessa

/*
 * Opens the unit through libusb: the first device whose vendor id matches is opened, and the first
 * interface setting that offers an interrupt IN, a bulk IN and a bulk OUT endpoint is claimed. Its
 * endpoint addresses and bulk OUT packet size are kept for the transfers. Open must succeed before
 * the read and write calls do anything, since each goes through Transfer, which reports a missing
 * handle as an error. Close releases the claimed interface before closing the handle, and the
 * destructor ends the libusb context after that.
 */
#include "transfer/usb/LibUsbLink.h"

#include <libusb-1.0/libusb.h>

#include "common/CLocale.h"

namespace {

// Zero marks an endpoint not found yet; endpoint 0 is the control endpoint, so no interrupt or
// bulk endpoint has that address.
struct Endpoints {
    int interfaceNumber = -1;
    unsigned char interruptIn = 0, bulkIn = 0, bulkOut = 0;
    uint32_t packetSize = 0;
};

// The first interface setting with the three endpoints the unit's link needs.
bool FindEndpoints(libusb_device* device, Endpoints& found) {
    // The active configuration is preferred; if it cannot be read, the first configuration is
    // tried instead.
    libusb_config_descriptor* config = nullptr;
    if (libusb_get_active_config_descriptor(device, &config) != 0 &&
        libusb_get_config_descriptor(device, 0, &config) != 0) {
        return false;
    }
    bool ok = false;
    // Both loops stop at the first setting that has all three endpoints. Within a setting, the
    // first endpoint of each kind wins.
    for (int i = 0; i < config->bNumInterfaces && !ok; ++i) {
        const libusb_interface& itf = config->interface[i];
        for (int a = 0; a < itf.num_altsetting && !ok; ++a) {
            const libusb_interface_descriptor& setting = itf.altsetting[a];
            Endpoints e;
            e.interfaceNumber = setting.bInterfaceNumber;
            for (int k = 0; k < setting.bNumEndpoints; ++k) {
                const libusb_endpoint_descriptor& ep = setting.endpoint[k];
                const int kind = ep.bmAttributes & LIBUSB_TRANSFER_TYPE_MASK;
                const bool in = (ep.bEndpointAddress & LIBUSB_ENDPOINT_DIR_MASK) == LIBUSB_ENDPOINT_IN;
                if (kind == LIBUSB_TRANSFER_TYPE_INTERRUPT && in && e.interruptIn == 0) e.interruptIn = ep.bEndpointAddress;
                if (kind == LIBUSB_TRANSFER_TYPE_BULK && in && e.bulkIn == 0) e.bulkIn = ep.bEndpointAddress;
                if (kind == LIBUSB_TRANSFER_TYPE_BULK && !in && e.bulkOut == 0) {
                    e.bulkOut = ep.bEndpointAddress;
                    // Bits 0 to 10 of wMaxPacketSize hold the size and the upper bits carry
                    // high-speed transaction counts, so 0x0200 gives 512.
                    e.packetSize = ep.wMaxPacketSize & 0x7FF;
                }
            }
            if (e.interruptIn != 0 && e.bulkIn != 0 && e.bulkOut != 0) {
                found = e;
                ok = true;
            }
        }
    }
    // Freed on both returns that got a descriptor, whether or not the endpoints were found.
    libusb_free_config_descriptor(config);
    return ok;
}

}  // namespace

LibUsbLink::~LibUsbLink() {
    Close();
    if (context_) libusb_exit(context_);
}

UsbOpen LibUsbLink::Open(std::string& path, std::string& detail) {
    // Any earlier handle is closed first; the libusb context is made once and kept across opens.
    Close();
    if (!context_) {
        if (const int rc = libusb_init(&context_); rc != 0) {
            context_ = nullptr;
            detail = std::string("libusb cannot start: ") + libusb_strerror(rc);
            return UsbOpen::NotFound;
        }
    }
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context_, &list);
    if (count < 0) {
        detail = std::string("libusb cannot list the USB devices: ") + libusb_strerror(static_cast<int>(count));
        return UsbOpen::NotFound;
    }
    libusb_device* unit = nullptr;
    for (ssize_t i = 0; i < count; ++i) {
        libusb_device_descriptor descriptor;
        // Only the vendor id is compared, and the first matching device in the list is taken.
        if (libusb_get_device_descriptor(list[i], &descriptor) == 0 && descriptor.idVendor == vendorId_) {
            unit = list[i];
            break;
        }
    }
    if (!unit) {
        if (list) libusb_free_device_list(list, 1);
        detail = StringFormatC("no USB device with vendor id 0x%04x among the %zd found", vendorId_, count);
        return UsbOpen::NotFound;
    }
    // The path names bus and address, e.g. usb:1:5 for address 5 on bus 1.
    path = StringFormatC("usb:%u:%u", libusb_get_bus_number(unit), libusb_get_device_address(unit));
    Endpoints endpoints;
    const bool haveEndpoints = FindEndpoints(unit, endpoints);
    int rc = libusb_open(unit, &handle_);
    // libusb_open takes its own reference to the device, so the list and its references can be
    // freed before the handle is used.
    libusb_free_device_list(list, 1);
    if (rc != 0) {
        handle_ = nullptr;
        detail = StringFormatC("%s (%s)", libusb_strerror(rc), libusb_error_name(rc));
        return UsbOpen::OpenFailed;
    }
    // Checked only after the open has succeeded; the handle stays open on this return.
    if (!haveEndpoints || endpoints.packetSize == 0) return UsbOpen::NoPacketSize;
    // Lets libusb detach a kernel driver bound to the interface when it is claimed, and reattach
    // it on release.
    libusb_set_auto_detach_kernel_driver(handle_, 1);
    rc = libusb_claim_interface(handle_, endpoints.interfaceNumber);
    if (rc != 0) {
        detail = StringFormatC("cannot claim interface %d: %s (%s)", endpoints.interfaceNumber, libusb_strerror(rc),
                               libusb_error_name(rc));
        libusb_close(handle_);
        handle_ = nullptr;
        return UsbOpen::OpenFailed;
    }
    // The interface number and endpoints are stored only after a successful claim; Close relies on
    // interface_ to know whether to release.
    interface_ = endpoints.interfaceNumber;
    interruptIn_ = endpoints.interruptIn;
    bulkIn_ = endpoints.bulkIn;
    bulkOut_ = endpoints.bulkOut;
    packetSize_ = endpoints.packetSize;
    return UsbOpen::Ok;
}

void LibUsbLink::Close() {
    // Does nothing without a handle. interface_ is -1 when no claim was made, so no release is
    // attempted then.
    if (!handle_) return;
    if (interface_ >= 0) libusb_release_interface(handle_, interface_);
    libusb_close(handle_);
    handle_ = nullptr;
    interface_ = -1;
    packetSize_ = 0;
}

UsbIoResult LibUsbLink::Transfer(bool interrupt, unsigned char endpoint, uint8_t* buffer, size_t length, int timeoutMs) {
    UsbIoResult result;
    if (!handle_) {
        result.status = UsbIo::Error;
        result.error = LIBUSB_ERROR_NO_DEVICE;
        return result;
    }
    int moved = 0;
    // A time-out of 0 would wait for ever.
    const unsigned timeout = timeoutMs <= 0 ? 1u : static_cast<unsigned>(timeoutMs);
    const int rc = interrupt ? libusb_interrupt_transfer(handle_, endpoint, buffer, static_cast<int>(length), &moved, timeout)
                             : libusb_bulk_transfer(handle_, endpoint, buffer, static_cast<int>(length), &moved, timeout);
    // Bytes moved are reported even on a time-out or an error, so a caller can keep a partial
    // transfer; a negative count becomes 0.
    result.bytes = moved > 0 ? static_cast<size_t>(moved) : 0;
    // A time-out is its own status, kept apart from errors; any other nonzero code is an error
    // carrying the libusb value.
    if (rc == LIBUSB_ERROR_TIMEOUT) {
        result.status = UsbIo::Timeout;
    } else if (rc != 0) {
        result.status = UsbIo::Error;
        result.error = rc;
    }
    return result;
}

UsbIoResult LibUsbLink::ReadInterrupt(uint8_t* buffer, size_t length, int timeoutMs) {
    return Transfer(true, interruptIn_, buffer, length, timeoutMs);
}

UsbIoResult LibUsbLink::ReadBulk(uint8_t* buffer, size_t length, int timeoutMs) {
    return Transfer(false, bulkIn_, buffer, length, timeoutMs);
}

UsbIoResult LibUsbLink::WriteBulk(const uint8_t* buffer, size_t length, int timeoutMs) {
    // libusb takes a non-const buffer in both directions; an OUT transfer only reads it.
    return Transfer(false, bulkOut_, const_cast<uint8_t*>(buffer), length, timeoutMs);
}

// Expects a libusb error code, such as the one Transfer stores in its result.
std::string LibUsbLink::ErrorText(int error) const { return libusb_strerror(error); }

// Writes report pieces, plain or coloured, to an output. Without a colour
// writer every piece is plain.
#pragma once

#include <memory>
#include <string_view>

#include "runner/colour/colour_writer.hpp"
#include "runner/output/output.hpp"

namespace nv::runner {

class PieceWriter {
public:
    explicit PieceWriter(std::unique_ptr<Output> output, std::unique_ptr<colour::ColourWriter> colour = nullptr)
        : output_(std::move(output)), colour_(std::move(colour)) {}

    void plain(std::string_view piece) { output_->write(piece); }

    void coloured(std::string_view piece, colour::Colour colour) {
        if (colour_)
            colour_->write(*output_, piece, colour);
        else
            output_->write(piece);
    }

private:
    std::unique_ptr<Output> output_;
    std::unique_ptr<colour::ColourWriter> colour_;
};

}  // namespace nv::runner
